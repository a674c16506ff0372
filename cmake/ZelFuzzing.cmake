# Fuzz builds instrument every target for coverage and with AddressSanitizer and UBSan, so that
# libFuzzer steers through our libraries too; only the fuzz targets link libFuzzer's own main.
if(ZEL_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ZEL_BUILD_FUZZERS needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(ZEL_SANITIZE_THREAD)
        message(FATAL_ERROR "ZEL_BUILD_FUZZERS and ZEL_SANITIZE_THREAD cannot be combined")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr
                        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()
