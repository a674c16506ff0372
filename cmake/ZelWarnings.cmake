# Our own targets build with every warning on and warnings as errors; Qt's headers are
# system headers, so their warnings stay out of it.
function(zel_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /WX /permissive-)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
    endif()
endfunction()
