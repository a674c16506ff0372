# The Windows installer (`cpack -G NSIS`, or `cmake --build --preset msvc-release --target
# package`): the app and wifi-enroll with the Qt files that windeployqt copies beside them and
# the Visual C++ runtime, a Start-menu entry with the app's icon, and an inbound firewall rule
# for the controller's answer (UDP 18266, private networks), removed again by the uninstaller.
# Included by ZelInstall.cmake after the install rules of the targets.

# windeployqt sits beside qmake in Qt's bin folder.
set(zel_windeployqt "$<TARGET_FILE_DIR:Qt6::qmake>/windeployqt.exe")
foreach(target IN LISTS zel_installed_targets)
    set(qml_option "")
    if(target STREQUAL "zel-irrigation-control")
        # The QML modules the app imports are found by scanning its QML files: the app's QML
        # module as the build lays it out, which holds its own files only (the source folder
        # also holds the tests' QML, which imports QtTest). app.qml_imports checks the list.
        zel_app_qml_scan_dir(zel_qml_scan_dir)
        set(qml_option "--qmldir \"${zel_qml_scan_dir}\"")
    endif()
    install(CODE "
        execute_process(
            COMMAND \"${zel_windeployqt}\" --no-translations --no-compiler-runtime ${qml_option}
                    \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
            RESULT_VARIABLE zel_windeployqt_result)
        if(NOT zel_windeployqt_result EQUAL 0)
            message(FATAL_ERROR \"windeployqt failed for ${target}: \${zel_windeployqt_result}\")
        endif()")
endforeach()

# The Visual C++ runtime DLLs beside the programs, so that no separate redistributable is needed.
set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
include(InstallRequiredSystemLibraries)

set(CPACK_GENERATOR "NSIS")
set(CPACK_NSIS_PACKAGE_NAME "ZEL Irrigation Control")
set(CPACK_NSIS_DISPLAY_NAME "ZEL Irrigation Control")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ${CMAKE_INSTALL_BINDIR})
set(CPACK_NSIS_URL_INFO_ABOUT "https://${ZEL_MAKER_HOST}")
if(ZEL_BUILD_APP)
    # The Start-menu entry: bin\zel-irrigation-control.exe under the product's name.
    set(CPACK_PACKAGE_EXECUTABLES "zel-irrigation-control" "ZEL Irrigation Control")
    get_target_property(zel_icon zel-irrigation-control ZEL_WINDOWS_ICON)
    if(zel_icon)
        set(CPACK_NSIS_MUI_ICON "${zel_icon}")
        set(CPACK_NSIS_MUI_UNIICON "${zel_icon}")
    endif()
    # Programs and Features shows the icon embedded in the app.
    set(CPACK_NSIS_INSTALLED_ICON_NAME "${CMAKE_INSTALL_BINDIR}\\\\zel-irrigation-control.exe")
endif()

# The controller answers with UDP to port 18266: one inbound rule per program that listens
# there, on private networks only. The rules share a name, so one delete removes them all; an
# install deletes first, so that a repeated install leaves no duplicates. Backslashes and
# quotes are escaped twice: for this file, and for the CPack configuration file it is written to.
set(zel_firewall_rule "ZEL Irrigation Control (controller answers)")
set(zel_firewall_delete
    "ExecWait 'netsh advfirewall firewall delete rule name=\\\"${zel_firewall_rule}\\\"'")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "${zel_firewall_delete}")
foreach(target IN LISTS zel_installed_targets)
    string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS "\n"
        "ExecWait 'netsh advfirewall firewall add rule name=\\\"${zel_firewall_rule}\\\" dir=in action=allow "
        "protocol=UDP localport=18266 profile=private "
        "program=\\\"$INSTDIR\\\\${CMAKE_INSTALL_BINDIR}\\\\${target}.exe\\\" enable=yes'")
endforeach()
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "${zel_firewall_delete}")
