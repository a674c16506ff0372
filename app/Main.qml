import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    id: window

    width: 420
    height: 760
    minimumWidth: 360
    // At this height the longest instructions still fit above their buttons.
    minimumHeight: 600
    // Shown by main once placed where the user left it.
    visible: false
    title: "ZEL Irrigation Control"

    Material.theme: Material.Light
    Material.primary: Material.Blue
    Material.accent: Material.Blue

    AppFrame {
        anchors.fill: parent
    }
}
