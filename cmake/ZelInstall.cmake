# Install rules of the app and the command-line tool, and the CPack packages built from them:
# a .deb on Linux (`cpack -G DEB` in the build folder), an NSIS installer on Windows
# (cmake/ZelWindowsPackage.cmake), a ZIP elsewhere.
# Included after the modules, whose targets it installs.
include(GNUInstallDirs)

set(zel_installed_targets "")
if(ZEL_BUILD_APP)
    list(APPEND zel_installed_targets zel-irrigation-control)
endif()
list(APPEND zel_installed_targets wifi-enroll)

install(TARGETS ${zel_installed_targets}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    BUNDLE DESTINATION .)

# Desktop entry and icon where freedesktop.org menus look for them. Windows takes the icon from
# the executable's resources and macOS from its bundle, so neither gets these files.
if(ZEL_BUILD_APP AND UNIX AND NOT APPLE)
    install(FILES "${PROJECT_SOURCE_DIR}/packaging/zel-irrigation-control.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES "${PROJECT_SOURCE_DIR}/app/icons/zel-irrigation-control.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_PACKAGE_NAME "zel-irrigation-control")
set(CPACK_PACKAGE_VENDOR "ZEL")
set(CPACK_PACKAGE_CONTACT "ZEL <support@zel-irrigation.example>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Desktop companion of the ZEL RM318 irrigation controller")
set(CPACK_PACKAGE_DESCRIPTION
    "Connects a ZEL RM318 irrigation controller to the local 2.4 GHz WiFi network, either \
through the guided setup or through the controller's own access point, and opens the \
controller's settings page. Includes wifi-enroll, the same provisioning from the command line.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "ZEL Irrigation Control")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.cache/")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
    set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${ZEL_MAKER_HOST}")
    # dpkg-shlibdeps finds the shared libraries (Qt, libc, libstdc++) with their versions. The
    # app also loads at run time what no linker sees: the QML modules it imports, the SVG
    # image and icon plugins (libqt6svg6) and the X11 platform plugin (in libqt6gui6).
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(zel_deb_depends
        libqt6core6 libqt6network6 libqt6dbus6)
    if(ZEL_BUILD_APP)
        list(APPEND zel_deb_depends
            libqt6gui6 libqt6qml6 libqt6quick6 libqt6quickcontrols2-6 libqt6svg6
            qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
            qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
            qml6-module-qt-labs-folderlistmodel qml6-module-qtqml-workerscript)
        # Wayland sessions run the app natively with qt6-wayland, else through XWayland.
        set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-qpa-plugins")
    endif()
    list(JOIN zel_deb_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
elseif(WIN32)
    include(ZelWindowsPackage)
else()
    set(CPACK_GENERATOR "ZIP")
endif()

include(CPack)
