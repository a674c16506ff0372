# Qt's headers are most of the compile time of every file of ours: a file that includes <QString>
# and <QObject> spends seconds reading them and a fraction of that on its own code. A library's
# Qt headers are precompiled once for all of its files (the tests share a precompiled <QtTest>,
# cmake/ZelTesting.cmake). GCC only; a header that cannot be used after all (-Winvalid-pch) costs
# time, not the build. ZEL_PRECOMPILED_HEADERS=OFF builds every file from its own includes.
option(ZEL_PRECOMPILED_HEADERS "Precompile the Qt headers of our libraries and tests" ON)

# zel_precompile_qt_headers(TARGET): the Qt headers that TARGET's own sources include, as they
# stand at configure time, precompiled for all of its files. Only the headers of Qt's public
# API that the files name themselves: a private or platform header may need a definition that
# the file makes first. Generated sources (moc, the QML cache) build with it too.
function(zel_precompile_qt_headers target)
    if(NOT ZEL_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(headers "")
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(cpp|h)$")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${source_dir}/${source}")
        endif()
        if(NOT EXISTS "${source}")
            continue()
        endif()
        file(STRINGS "${source}" lines REGEX "^#include <Qt?[A-Za-z]+(/[A-Za-z0-9_]+(\\.h)?)?>")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^#include (<[^>]+>).*" "\\1" header "${line}")
            if(NOT header MATCHES "private|_p\\.h|windows|<QtTest>|<QTest>|<QSignalSpy>")
                list(APPEND headers "${header}")
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES headers)
    list(SORT headers)
    if(NOT headers)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
    target_compile_options(${target} PRIVATE -Wno-error=invalid-pch)
endfunction()
