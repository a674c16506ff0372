import QtQuick
import QtQuick.Controls.Material
import ZelIrrigation

Page {
    id: page

    ApPageState {
        id: apState
    }

    header: TitleBar {
        title: "Access Point Mode"
    }

    Label {
        objectName: "instructions"
        Accessible.name: text
        text: apState.instructions
        wrapMode: Text.WordWrap
        font.pixelSize: 15
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
    }

    RoundButton {
        objectName: "connectButton"
        focus: true
        text: "Connect"
        highlighted: true
        font.capitalization: Font.MixedCase
        Material.elevation: 6
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 16
        leftPadding: 20
        rightPadding: 20
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: apState.openNetworkList()
    }

    RoundButton {
        objectName: "goToControllerButton"
        text: "Go to Controller"
        highlighted: true
        font.capitalization: Font.MixedCase
        Material.elevation: 6
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        leftPadding: 20
        rightPadding: 20
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: apState.openWebBrowser()
    }
}
