import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    width: 420
    height: 760
    visible: true
    title: "Bare window"

    Material.theme: Material.Light
    Material.primary: Material.Blue
    Material.accent: Material.Blue

    Label {
        anchors.centerIn: parent
        text: "Hello"
    }
}
