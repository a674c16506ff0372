# zel_add_test(NAME SOURCES file... [LIBS target...] [INCLUDES dir...] [DEFINES def...]
#              [DEPENDS target...] [NETNS | WRAPPER program] [ARGS arg...] [ENV VAR=value...]
#              [TEST_NAME name] [GROUP property])
#
# One Qt Test executable and its ctest entry, the same way everywhere: built with our warnings,
# linked to Qt Test, run either directly, inside a network namespace of its own (NETNS: every
# test that sends a datagram), or through a wrapper script that sets up what the test needs. The
# test is called TEST_NAME (NAME by default). GROUP appends the target to a global property, for
# a custom target that builds one module's tests (the sanitizer phases use them).
function(zel_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NETNS" "WRAPPER;TEST_NAME;GROUP"
        "SOURCES;LIBS;INCLUDES;DEFINES;DEPENDS;ARGS;ENV")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zel_add_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(arg_NETNS AND arg_WRAPPER)
        message(FATAL_ERROR "zel_add_test(${name}): NETNS and WRAPPER exclude each other")
    endif()

    qt_add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} Qt6::Test)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${arg_INCLUDES})
    if(arg_DEFINES)
        target_compile_definitions(${name} PRIVATE ${arg_DEFINES})
    endif()
    if(arg_DEPENDS)
        add_dependencies(${name} ${arg_DEPENDS})
    endif()
    zel_warnings(${name})

    set(command $<TARGET_FILE:${name}> ${arg_ARGS})
    if(arg_NETNS)
        list(PREPEND command ${ZEL_NETNS_RUN})
    elseif(arg_WRAPPER)
        list(PREPEND command ${arg_WRAPPER})
    endif()
    if(NOT arg_TEST_NAME)
        set(arg_TEST_NAME ${name})
    endif()
    add_test(NAME ${arg_TEST_NAME} COMMAND ${command})
    if(arg_ENV)
        set_tests_properties(${arg_TEST_NAME} PROPERTIES ENVIRONMENT "${arg_ENV}")
    endif()
    if(arg_GROUP)
        set_property(GLOBAL APPEND PROPERTY ${arg_GROUP} ${name})
    endif()
endfunction()
