import QtQuick
import QtQuick.Controls.Material
import ZelIrrigation

Page {
    id: page

    // The title bar shows it; it names the screen for assistive technology.
    title: "Access Point Mode"
    Accessible.name: title

    ApPageState {
        id: apState
    }

    Keys.onUpPressed: instructions.scrollUp()
    Keys.onDownPressed: instructions.scrollDown()

    header: TitleBar {
        title: page.title
    }

    InstructionsView {
        id: instructions
        text: apState.instructions
        pixelSize: 15
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: connectButton.top
        anchors.topMargin: 16
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 4
    }

    FloatingButton {
        id: connectButton
        objectName: "connectButton"
        focus: true
        text: "Connect"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 16
        onClicked: apState.openNetworkList()
    }

    FloatingButton {
        objectName: "goToControllerButton"
        text: "Go to Controller"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        onClicked: apState.openWebBrowser()
    }
}
