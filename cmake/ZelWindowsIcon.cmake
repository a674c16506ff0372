# The Windows icon of the app: a multi-size .ico made from the app's SVG at build time, and a
# resource script that embeds it, with the version, in the executable (Explorer and the Start
# menu show its first icon).
#   zel_add_windows_icon(TARGET): adds the resource to a target; the .ico's path is left in
#   the target's ZEL_WINDOWS_ICON property (the installer's icon).
# Needs ImageMagick to pack the .ico: `magick` (ImageMagick 7, which reads SVG itself, as on
# Windows) or `convert` with rsvg-convert drawing each size (Debian's ImageMagick 6 has no SVG
# reader).
set(ZEL_APP_SVG "${CMAKE_CURRENT_LIST_DIR}/../app/icons/zel-irrigation-control.svg")
set(ZEL_WINDOWS_RC_IN "${CMAKE_CURRENT_LIST_DIR}/zel-irrigation-control.rc.in")
set(ZEL_WINDOWS_ICON_SIZES 16 24 32 48 64 256)

function(zel_add_windows_icon target)
    set(icon "${CMAKE_CURRENT_BINARY_DIR}/zel-irrigation-control.ico")
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/zel-irrigation-control.rc")
    find_program(ZEL_RSVG_CONVERT rsvg-convert)
    # Windows has a convert.exe of its own (FAT to NTFS): only ImageMagick 7's name counts there.
    if(CMAKE_HOST_WIN32)
        find_program(ZEL_IMAGEMAGICK NAMES magick REQUIRED)
    else()
        find_program(ZEL_IMAGEMAGICK NAMES magick convert REQUIRED)
    endif()

    if(ZEL_RSVG_CONVERT)
        set(pngs "")
        set(draw "")
        foreach(size IN LISTS ZEL_WINDOWS_ICON_SIZES)
            set(png "${CMAKE_CURRENT_BINARY_DIR}/zel-irrigation-control-${size}.png")
            list(APPEND pngs "${png}")
            list(APPEND draw COMMAND "${ZEL_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${ZEL_APP_SVG}")
        endforeach()
        add_custom_command(OUTPUT "${icon}"
            ${draw}
            COMMAND "${ZEL_IMAGEMAGICK}" ${pngs} "${icon}"
            DEPENDS "${ZEL_APP_SVG}"
            COMMENT "Making the Windows icon from the app's SVG"
            VERBATIM)
    else()
        list(JOIN ZEL_WINDOWS_ICON_SIZES "," sizes)
        add_custom_command(OUTPUT "${icon}"
            COMMAND "${ZEL_IMAGEMAGICK}" -background none -density 384 "${ZEL_APP_SVG}"
                    -define icon:auto-resize=${sizes} "${icon}"
            DEPENDS "${ZEL_APP_SVG}"
            COMMENT "Making the Windows icon from the app's SVG"
            VERBATIM)
    endif()

    set(ZEL_ICON_FILE "${icon}")
    configure_file("${ZEL_WINDOWS_RC_IN}" "${rc}" @ONLY)
    set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${icon}")
    target_sources(${target} PRIVATE "${rc}" "${icon}")
    set_property(TARGET ${target} PROPERTY ZEL_WINDOWS_ICON "${icon}")
endfunction()
