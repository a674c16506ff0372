# Sanitizer builds apply to every target of the tree, so that our code and its tests are
# instrumented alike. Qt itself is not rebuilt; vptr checks fail on its RTTI, hence -fno-sanitize=vptr.
if(ZEL_SANITIZE_ADDRESS AND ZEL_SANITIZE_THREAD)
    message(FATAL_ERROR "ZEL_SANITIZE_ADDRESS and ZEL_SANITIZE_THREAD cannot be combined")
endif()
if(ZEL_SANITIZE_ADDRESS)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()
if(ZEL_SANITIZE_THREAD)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
