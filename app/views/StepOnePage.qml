import QtQuick
import QtQuick.Controls.Material
import ZelIrrigation

Page {
    id: page

    // The title bar shows it; it names the screen for assistive technology.
    title: "Confirm Setup Mode"
    Accessible.name: title

    StepOnePageState {
        id: stepOneState
    }

    Keys.onUpPressed: instructions.scrollUp()
    Keys.onDownPressed: instructions.scrollDown()

    header: TitleBar {
        title: page.title
    }

    InstructionsView {
        id: instructions
        text: stepOneState.instructions
        pixelSize: 16
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: nextButton.top
        anchors.topMargin: 16
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 4
    }

    FloatingButton {
        id: nextButton
        objectName: "nextButton"
        focus: true
        text: "Next"
        icon.source: "qrc:/ZelIrrigation/icons/arrow_forward.svg"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        leftPadding: 16
        onClicked: stepOneState.next()
    }
}
