import QtQuick
import QtQuick.Controls.Material

// What a first screen of this kind shows, and nothing of the app's: a tool bar, a raised pane
// with a line of text and a round button, on a page of a StackView.
ApplicationWindow {
    width: 420
    height: 760
    visible: true
    title: "Material page"

    Material.theme: Material.Light
    Material.primary: Material.Blue
    Material.accent: Material.Blue

    StackView {
        anchors.fill: parent
        initialItem: Page {
            header: ToolBar {
                Label {
                    anchors.centerIn: parent
                    text: "Material page"
                    font.pixelSize: 20
                }
            }

            Pane {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 16
                height: 180
                Material.elevation: 4
                Material.background: "white"

                Label {
                    anchors.centerIn: parent
                    text: "A line of text on a raised pane."
                    font.pixelSize: 20
                }
            }

            RoundButton {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16
                text: "Go"
                highlighted: true
                Material.elevation: 6
            }
        }
    }
}
