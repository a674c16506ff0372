# The folder whose QML is scanned for the modules that the installed app needs: the app's QML
# module as the build lays it out (its qmldir and its own QML files, nothing of the tests').
function(zel_app_qml_scan_dir out)
    get_target_property(dir zel_app QT_QML_MODULE_OUTPUT_DIRECTORY)
    set(${out} "${dir}" PARENT_SCOPE)
endfunction()
