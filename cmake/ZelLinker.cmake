# Links with lld where the toolchain can use it (GCC and clang for Linux): it links the Qt test
# programs in a fraction of GNU ld's time, and with dozens of them each build configuration
# spends minutes in the linker otherwise. Debian 12's mold (1.10) is not used: it wrote an ASan
# test program whose read-only-after-relocation segment the loader could not protect, so that
# the program could not start. The mingw-w64 cross build keeps its own linker. ZEL_LINKER=default
# keeps the compiler's.
set(ZEL_LINKER "auto" CACHE STRING "Linker: auto (lld where it works), lld or default")
set_property(CACHE ZEL_LINKER PROPERTY STRINGS auto lld default)

set(zel_linker_choice "")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    if(ZEL_LINKER STREQUAL "auto")
        find_program(ZEL_LLD NAMES ld.lld)
        if(ZEL_LLD)
            set(zel_linker_choice lld)
        endif()
    elseif(ZEL_LINKER STREQUAL "lld")
        set(zel_linker_choice lld)
    elseif(NOT ZEL_LINKER STREQUAL "default")
        message(FATAL_ERROR "ZEL_LINKER=${ZEL_LINKER}: auto, lld or default")
    endif()
endif()
if(zel_linker_choice)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LINK_OPTIONS "-fuse-ld=${zel_linker_choice}")
    check_cxx_source_compiles("int main() { return 0; }" ZEL_LINKER_WORKS_${zel_linker_choice})
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(ZEL_LINKER_WORKS_${zel_linker_choice})
        add_link_options("-fuse-ld=${zel_linker_choice}")
    elseif(NOT ZEL_LINKER STREQUAL "auto")
        message(FATAL_ERROR "ZEL_LINKER=${ZEL_LINKER}: the compiler cannot link with it")
    endif()
endif()
