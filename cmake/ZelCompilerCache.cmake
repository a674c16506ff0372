# Puts ccache in front of the C and C++ compilers of every configuration (native, sanitizers,
# fuzzers, the mingw-w64 cross build), through cmake/ccache-launcher, which makes paths inside
# this source tree relative: two clones of the same commit, in any folders, share one cache.
# The cache itself lives outside the clone (ccache's own default, or CCACHE_DIR).
option(ZEL_COMPILER_CACHE "Compile through ccache when it is installed" ON)
if(ZEL_COMPILER_CACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(ZEL_CCACHE ccache)
    if(ZEL_CCACHE)
        set(zel_launcher "${CMAKE_CURRENT_LIST_DIR}/ccache-launcher" "${CMAKE_SOURCE_DIR}")
        set(CMAKE_CXX_COMPILER_LAUNCHER ${zel_launcher})
        set(CMAKE_C_COMPILER_LAUNCHER ${zel_launcher})
        set_property(GLOBAL PROPERTY zel_compiler_launcher ${zel_launcher})
        # The generated sources' compiles hit only if their generators write the same bytes.
        if(CMAKE_HOST_UNIX)
            set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM "${CMAKE_CURRENT_LIST_DIR}/tool-launcher")
        endif()
    endif()
endif()
