import QtQuick
import QtQuick.Controls.Material
import ZelIrrigation

Page {
    StepOnePageState {
        id: stepOneState
    }

    header: TitleBar {
        title: "Confirm Setup Mode"
    }

    Label {
        objectName: "instructions"
        Accessible.name: text
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        text: stepOneState.instructions
        wrapMode: Text.WordWrap
        font.pixelSize: 16
        horizontalAlignment: Text.AlignLeft
    }

    RoundButton {
        objectName: "nextButton"
        focus: true
        text: "Next"
        icon.source: "qrc:/ZelIrrigation/icons/arrow_forward.svg"
        highlighted: true
        font.capitalization: Font.MixedCase
        Material.elevation: 6
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        leftPadding: 16
        rightPadding: 20
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: stepOneState.next()
    }
}
