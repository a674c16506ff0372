# zel_add_test(NAME SOURCES file... [LIBS target...] [INCLUDES dir...] [DEFINES def...]
#              [DEPENDS target...] [NETNS | WRAPPER program] [ARGS arg...] [ENV VAR=value...]
#              [TEST_NAME name] [GROUP property] [LABELS label...])
#
# One Qt Test executable and its ctest entry, the same way everywhere: built with our warnings,
# linked to Qt Test, run either directly, inside a network namespace of its own (NETNS: every
# test that sends a datagram), or through a wrapper script that sets up what the test needs. The
# test is called TEST_NAME (NAME by default). GROUP appends the target to a global property, for
# a custom target that builds one module's tests (the sanitizer phases use them).
#
# LABELS sort the tests for `ctest -L`: unit (quick, no root, nothing sent: the default when no
# other label applies), netns (sends or changes links inside a namespace: given to every NETNS or
# WRAPPER test), dbus (a private bus with mock services), gui (Qt Quick scenes), wine (Windows
# code under wine), slow (a minute or more), linux (needs Linux: its commands, files or
# environment; given to every NETNS, WRAPPER or dbus test, whose wrappers are shell scripts).
# `ctest -L unit` is the quick loop; Windows runs `ctest -LE linux`.
#
# In a cross build the test program starts through CMAKE_CROSSCOMPILING_EMULATOR (wine), also
# behind NETNS or a WRAPPER (zel_test_command below).
if(WIN32)
    set(zel_system_fonts "")
    if(DEFINED ENV{SystemRoot})
        file(TO_CMAKE_PATH "$ENV{SystemRoot}/Fonts" zel_system_fonts)
    endif()
    set(ZEL_TEST_FONT_DIR "${zel_system_fonts}" CACHE PATH
        "Fonts for the tests on Qt's offscreen platform (QT_QPA_FONTDIR)")
endif()
# The sanitizer phase builds the test programs themselves (not the code they test) at the level
# that it sets here: most of a test's compile time with AddressSanitizer goes into optimising its
# long test functions, and the Release build still compiles them at -O3 for the optimiser's
# warnings. Empty: the configuration's own level.
set(ZEL_TEST_OPTIMIZATION "" CACHE STRING "Optimisation flag of the test programs' own code, e.g. -O0")

function(zel_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NETNS" "WRAPPER;TEST_NAME;GROUP"
        "SOURCES;LIBS;INCLUDES;DEFINES;DEPENDS;ARGS;ENV;LABELS")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zel_add_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(arg_NETNS AND arg_WRAPPER)
        message(FATAL_ERROR "zel_add_test(${name}): NETNS and WRAPPER exclude each other")
    endif()
    set(labels ${arg_LABELS})
    foreach(label IN LISTS labels)
        if(NOT label MATCHES "^(unit|netns|dbus|gui|wine|slow|linux)$")
            message(FATAL_ERROR "zel_add_test(${name}): unknown label ${label}")
        endif()
    endforeach()
    if(arg_NETNS OR arg_WRAPPER)
        if("unit" IN_LIST labels)
            message(FATAL_ERROR "zel_add_test(${name}): a test in a namespace is not a unit test")
        endif()
        list(APPEND labels netns linux)
    endif()
    if("dbus" IN_LIST labels)
        list(APPEND labels linux)
    endif()
    # linux says where a test runs, not what kind it is: a test with no other label is a unit test.
    set(kinds ${labels})
    list(REMOVE_ITEM kinds linux)
    if(NOT kinds)
        list(APPEND labels unit)
    endif()
    list(REMOVE_DUPLICATES labels)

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
    zel_test_optimization(${name})
    zel_test_uses_paths(uses_paths "${arg_SOURCES}")
    if(NOT uses_paths)
        zel_test_without_paths(${name})
        zel_test_precompiled_header(${name} "${arg_SOURCES}" "${arg_LIBS}")
    endif()
    zel_test_cache_paths(${name} ${uses_paths})

    set(how "")
    if(arg_NETNS)
        set(how NETNS)
    elseif(arg_WRAPPER)
        set(how WRAPPER ${arg_WRAPPER})
    endif()
    zel_test_command(command ${name} ${how} ARGS ${arg_ARGS})
    if(NOT arg_TEST_NAME)
        set(arg_TEST_NAME ${name})
    endif()
    add_test(NAME ${arg_TEST_NAME} COMMAND ${command})
    set_tests_properties(${arg_TEST_NAME} PROPERTIES LABELS "${labels}")
    # Qt's offscreen platform on Windows finds no fonts of the system's own: text would have no
    # size, and the layout checks of the Qt Quick tests fail for it.
    if(WIN32 AND ZEL_TEST_FONT_DIR AND "QT_QPA_PLATFORM=offscreen" IN_LIST arg_ENV
       AND NOT arg_ENV MATCHES "QT_QPA_FONTDIR=")
        list(APPEND arg_ENV "QT_QPA_FONTDIR=${ZEL_TEST_FONT_DIR}")
    endif()
    if(arg_ENV)
        set_tests_properties(${arg_TEST_NAME} PROPERTIES ENVIRONMENT "${arg_ENV}")
    endif()
    if(arg_GROUP)
        set_property(GLOBAL APPEND PROPERTY ${arg_GROUP} ${name})
    endif()
endfunction()

# zel_test_command(OUT_VAR TARGET [NETNS | WRAPPER program] [ARGS arg...])
#
# The command line of a test that runs TARGET: the program (under the cross-compiling emulator
# in a cross build), inside a network namespace of its own (NETNS) or behind a wrapper script,
# then ARGS. add_test() puts the emulator in front by itself only when COMMAND starts with a
# target's name, never before $<TARGET_FILE:…> or behind a wrapper, so it is added here. Needs
# no Qt: the Qt-free cross build registers its tests with it too.
function(zel_test_command out target)
    cmake_parse_arguments(PARSE_ARGV 2 arg "NETNS" "WRAPPER" "ARGS")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zel_test_command(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    set(command $<TARGET_FILE:${target}> ${arg_ARGS})
    if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
        list(PREPEND command ${CMAKE_CROSSCOMPILING_EMULATOR})
    endif()
    if(arg_NETNS)
        list(PREPEND command ${ZEL_NETNS_RUN})
    elseif(arg_WRAPPER)
        list(PREPEND command ${arg_WRAPPER})
    endif()
    set(${out} ${command} PARENT_SCOPE)
endfunction()

# <QtTest> (with QtCore whole, and QtGui's part when the test links it) is nearly all of a
# test's compile time. One precompiled copy serves every test that includes it and brings the
# same Qt modules, in any folder: the header reads Qt's macros only (QT_GUI_LIB and the like), so
# our libraries and the tests' own definitions do not matter to it, and the folder paths that
# Qt Test gives every test are taken away (zel_test_without_paths). The copy is made by a target
# of its own that has nothing but those modules, since GCC refuses a header made with a
# definition that the file using it lacks. GCC only; a copy that cannot be used after all
# (-Winvalid-pch) costs time, not the build. ZEL_PRECOMPILED_HEADERS:
# cmake/ZelPrecompiledHeaders.cmake.
function(zel_test_precompiled_header name sources libs)
    if(NOT ZEL_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    list(GET sources 0 first)
    get_filename_component(first "${first}" ABSOLUTE)
    file(STRINGS "${first}" qttest REGEX "^#include <QtTest>" LIMIT_COUNT 1)
    if(NOT qttest)
        return()
    endif()
    zel_qt_modules(modules "${libs};Qt6::Test")
    string(MD5 key "${modules}")
    string(SUBSTRING "${key}" 0 12 key)
    set(anchor zel_qttest_pch_${key})
    if(NOT TARGET ${anchor})
        set(stub "${PROJECT_BINARY_DIR}/${anchor}.cpp")
        if(NOT EXISTS "${stub}")
            file(WRITE "${stub}" "// The precompiled <QtTest> of the tests that bring the same Qt modules (cmake/ZelTesting.cmake).\n")
        endif()
        add_library(${anchor} OBJECT "${stub}")
        target_link_libraries(${anchor} PRIVATE ${modules})
        set_target_properties(${anchor} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        zel_warnings(${anchor})
        zel_test_optimization(${anchor})
        zel_test_without_paths(${anchor})
        target_precompile_headers(${anchor} PRIVATE <QtTest>)
        target_compile_options(${anchor} PRIVATE -Wno-error=invalid-pch)
    endif()
    target_precompile_headers(${name} REUSE_FROM ${anchor})
    target_compile_options(${name} PRIVATE -Wno-error=invalid-pch)
    # A test's moc output is included by its own source: the generated file that would hold it
    # is empty, and with the header it would spend seconds reading what it does not use.
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp"
        TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Qt Test gives every test the absolute paths of its source and build folders
# (QT_TESTCASE_SOURCEDIR, QT_TESTCASE_BUILDDIR), which only QFINDTESTDATA reads. A test that
# does not use it compiles without them: its objects and its precompiled <QtTest> are then the
# same in every folder and every clone, so that the compiler cache serves a clone of a commit
# built elsewhere, and one precompiled copy serves the tests of all folders.
function(zel_test_uses_paths out sources)
    set(uses OFF)
    foreach(source IN LISTS sources)
        get_filename_component(source "${source}" ABSOLUTE)
        if(EXISTS "${source}")
            file(STRINGS "${source}" found REGEX "QFINDTESTDATA" LIMIT_COUNT 1)
            if(found)
                set(uses ON)
            endif()
        endif()
    endforeach()
    set(${out} ${uses} PARENT_SCOPE)
endfunction()

function(zel_test_without_paths target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
    endif()
endfunction()

function(zel_test_optimization target)
    if(ZEL_TEST_OPTIMIZATION)
        target_compile_options(${target} PRIVATE ${ZEL_TEST_OPTIMIZATION})
    endif()
endfunction()

# zel_qt_modules(OUT_VAR LIBS): the Qt modules that LIBS bring, directly or through our
# libraries' public links, sorted.
function(zel_qt_modules out items)
    set(modules "")
    set(pending ${items})
    set(seen "")
    while(pending)
        list(POP_FRONT pending item)
        if(item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${item}")
        if(item MATCHES "^Qt6::")
            list(APPEND modules "${item}")
        endif()
        if(TARGET "${item}")
            get_target_property(aliased "${item}" ALIASED_TARGET)
            if(aliased)
                list(APPEND pending "${aliased}")
            endif()
            get_target_property(links "${item}" INTERFACE_LINK_LIBRARIES)
            foreach(link IN LISTS links)
                # A private dependency of a static library adds no headers or definitions.
                if(link AND NOT link MATCHES "^\\$<")
                    list(APPEND pending "${link}")
                endif()
            endforeach()
        endif()
    endwhile()
    list(REMOVE_DUPLICATES modules)
    list(SORT modules)
    set(${out} "${modules}" PARENT_SCOPE)
endfunction()

# The compiler cache leaves Qt Test's absolute folder paths out of the hash (cmake/ccache-launcher):
# a test compiles without them (zel_test_without_paths). A test that uses QFINDTESTDATA, the one
# place where those paths reach the object, keeps them, in the hash too.
function(zel_test_cache_paths name uses_paths)
    get_property(launcher GLOBAL PROPERTY zel_compiler_launcher)
    if(NOT launcher OR NOT uses_paths)
        return()
    endif()
    list(INSERT launcher 1 --exact-test-paths)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
endfunction()
