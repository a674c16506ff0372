import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    id: window

    width: 420
    height: 760
    minimumWidth: 360
    minimumHeight: 560
    visible: true
    title: "ZEL Irrigation Control"

    Material.theme: Material.Light
    Material.primary: Material.Blue
    Material.accent: Material.Blue

    AppFrame {
        anchors.fill: parent
    }
}
