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

    // The join's buttons take each other's place: the keyboard's focus goes along with them.
    property bool joinedByKeyboard: false

    function keepJoinFocus(button) {
        if (joinedByKeyboard && button.visible && button.enabled)
            button.forceActiveFocus(Qt.TabFocusReason)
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
        anchors.bottom: joinArea.top
        anchors.topMargin: 16
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 4
    }

    // "Join it for me" and what it says, above the screen's two buttons.
    Column {
        id: joinArea
        objectName: "joinArea"
        visible: apState.joinOffered
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: connectButton.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: visible ? 8 : 0
        height: visible ? implicitHeight : 0
        // Apart from the instructions' last line, which may be cut where they scroll.
        topPadding: 8
        spacing: 8

        Row {
            width: parent.width
            spacing: 8
            visible: joinSentence.text.length > 0

            BusyIndicator {
                running: apState.joinBusy
                visible: running
                width: 24
                height: 24
                Accessible.ignored: true
            }

            AlertLabel {
                id: joinSentence
                objectName: "joinSentence"
                width: parent.width - (apState.joinBusy ? 32 : 0)
                text: apState.joinSentence
                spokenText: apState.joinSpokenSentence
            }
        }

        // Back home: the controller has joined this network with an address the app does not
        // know yet; the hosts that came since the join are offered.
        NewDevicesSection {
            objectName: "apNewDevicesSection"
            visible: apState.findOffered
            width: parent.width
            offerPrefix: "apNewDevice"
            devices: apState.newDevices
        }

        FloatingButton {
            id: joinButton
            objectName: "joinButton"
            visible: !apState.canGoBack
            enabled: !apState.joinBusy
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Join it for me"
            Accessible.name: text
            onClicked: {
                page.joinedByKeyboard = visualFocus
                apState.joinForMe()
            }
            onVisibleChanged: page.keepJoinFocus(joinButton)
            onEnabledChanged: page.keepJoinFocus(joinButton)
        }

        FloatingButton {
            id: backButton
            objectName: "backToMyNetworkButton"
            visible: apState.canGoBack
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Back to my network"
            Accessible.name: text
            onClicked: {
                page.joinedByKeyboard = visualFocus
                apState.backToMyNetwork()
            }
            onVisibleChanged: page.keepJoinFocus(backButton)
        }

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
