import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    id: window

    // Its size, its smallest size and its place fit the screen it opens on: main sets them,
    // then shows it. This size is what a window loaded without main (a test's) gets.
    width: 420
    height: 760
    visible: false
    title: "ZEL Irrigation Control"

    Material.theme: Material.Light
    Material.primary: Material.Blue
    Material.accent: Material.Blue

    AppFrame {
        anchors.fill: parent
    }
}
