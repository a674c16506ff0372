import QtQuick
import QtQuick.Controls.Material
import ZelIrrigation

Page {
    StepOnePageState {
        id: stepOneState
    }

    Keys.onUpPressed: scrollBar.decrease()
    Keys.onDownPressed: scrollBar.increase()

    header: TitleBar {
        title: "Confirm Setup Mode"
    }

    // The instructions scroll when a small window or a large font cannot show them whole above
    // the buttons; the scroll bar then stays in sight, and the Up and Down keys move it.
    Flickable {
        id: scroller
        objectName: "instructionsScroller"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: nextButton.top
        anchors.topMargin: 16
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 4
        contentHeight: instructions.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            parent: scroller.parent
            anchors.top: scroller.top
            anchors.bottom: scroller.bottom
            anchors.left: scroller.right
            anchors.leftMargin: 4
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Label {
            id: instructions
            objectName: "instructions"
            width: scroller.width
            text: stepOneState.instructions
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 16
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    RoundButton {
        id: nextButton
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

        FocusRing {
            control: nextButton
        }
    }
}
