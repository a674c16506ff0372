import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import ZelIrrigation

Page {
    id: page

    // Popups live in the window's overlay: they hide while a newer screen covers this one.
    readonly property bool isCurrent: page.StackView.status === StackView.Active

    StepTwoPageState {
        id: stepTwoState
    }

    // The row that was current gets the focus back once the dialogs are gone; one opened from
    // the keyboard shows it again.
    property int focusReasonAfterDialogs: Qt.OtherFocusReason
    function rememberFocus() {
        page.focusReasonAfterDialogs = networkList.currentItem && networkList.currentItem.visualFocus
            ? Qt.TabFocusReason : Qt.OtherFocusReason
    }
    function takeBackFocus() {
        const row = networkList.currentItem
        if (row && page.isCurrent && !row.passwordDialogOpen && !provisioning.waitingDialogOpen
                && !provisioning.resultDialogOpen)
            row.forceActiveFocus(page.focusReasonAfterDialogs)
    }

    readonly property ProvisioningFlow provisioning: stepTwoState.provisioning

    header: TitleBar {
        title: "WiFi Connection"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        MenuSeparator {
            Layout.fillWidth: true
            topPadding: 0
            bottomPadding: 0
        }

        Label {
            objectName: "heading"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "Click on your WiFi network to begin connecting."
            textFormat: Text.PlainText
            font.pixelSize: 16
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.margins: 16
        }

        // Only when something about this PC's own network may keep the controller from hearing
        // it: otherwise the screen is exactly the heading and the list.
        Rectangle {
            id: notice
            objectName: "networkNotice"
            visible: stepTwoState.notices.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            implicitHeight: noticeLines.implicitHeight + 24
            radius: 4
            color: Material.theme === Material.Dark ? "#3e2f00" : "#fff4e0"
            border.color: activeFocus ? Material.accent : "#f0c36d"
            border.width: activeFocus ? 2 : 1
            // Reachable with Tab, and read out whole by a screen reader.
            activeFocusOnTab: true
            Accessible.role: Accessible.AlertMessage
            Accessible.name: stepTwoState.noticeText

            Column {
                id: noticeLines
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                spacing: 6

                Repeater {
                    model: stepTwoState.notices
                    delegate: Label {
                        required property string modelData
                        objectName: "noticeLine"
                        width: noticeLines.width
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                    }
                }
            }
        }

        ListView {
            id: networkList
            objectName: "networkList"
            model: stepTwoState.ssids
            // The current row holds the focus; Up and Down move it through the rows and show it.
            focus: true
            // The list is empty while it scans and after a failed scan: then there is no row to show.
            Keys.onUpPressed: { decrementCurrentIndex(); if (currentItem) currentItem.focusReason = Qt.TabFocusReason }
            Keys.onDownPressed: { incrementCurrentIndex(); if (currentItem) currentItem.focusReason = Qt.TabFocusReason }
            Accessible.role: Accessible.List
            Accessible.name: "WiFi networks"
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: ScrollBar {}

            delegate: ItemDelegate {
                id: row

                required property string modelData
                required property int index
                readonly property bool passwordDialogOpen: tile.passwordDialogOpen

                objectName: "networkRow" + index
                width: ListView.view.width
                // The name is drawn by a plain label and never set as the button's text: a
                // delegate's own label renders markup (an <img> in a name crashes it) and takes
                // "&" as a shortcut marker.
                contentItem: Label {
                    objectName: "rowLabel"
                    text: tile.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    // The row carries the name; read from the label too, it would be said twice.
                    Accessible.ignored: true
                }
                focus: ListView.isCurrentItem
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData
                onActiveFocusChanged: if (activeFocus) ListView.view.currentIndex = index
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: tile.openPasswordDialog()

                AccessPointTileState {
                    id: tile
                    page: stepTwoState
                    ssid: row.modelData
                }

                StateDialog {
                    id: passwordDialog
                    objectName: "passwordDialog"
                    isOpen: tile.passwordDialogOpen
                    pageCurrent: page.isCurrent
                    title: tile.passwordDialogTitle
                    heading: tile.passwordDialogHeading
                    onAboutToShow: page.rememberFocus()
                    onOpened: passwordField.forceActiveFocus()
                    onClosed: page.takeBackFocus()
                    onDismissed: tile.closePasswordDialog()

                    Column {
                        width: parent.width
                        spacing: 12

                        TextField {
                            id: passwordField
                            objectName: "passwordField"
                            width: parent.width
                            placeholderText: "Password"
                            echoMode: TextInput.Password
                            passwordCharacter: "\u2022"
                            Accessible.role: Accessible.EditableText
                            Accessible.name: placeholderText
                            Accessible.passwordEdit: true
                            text: tile.password
                            // Also text set by assistive technology, which sends no key events; the
                            // setter ignores an unchanged value, so the binding above cannot loop.
                            onTextChanged: tile.password = text
                            Keys.onReturnPressed: (event) => event.accepted = true
                            Keys.onEnterPressed: (event) => event.accepted = true
                        }

                        // Only when this PC is on another network than the chosen one.
                        Label {
                            objectName: "passwordDialogWarning"
                            visible: text.length > 0
                            width: parent.width
                            text: tile.passwordDialogWarning
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Material.color(Material.DeepOrange, Material.Shade800)
                            Accessible.role: Accessible.AlertMessage
                            Accessible.name: text
                        }
                    }

                    footer: DialogButtonBox {
                        ActionButton {
                            objectName: "backButton"
                            text: "Back"
                            onClicked: tile.closePasswordDialog()
                        }
                        ActionButton {
                            objectName: "submitButton"
                            text: "Submit"
                            onClicked: tile.submit()
                        }
                    }
                }
            }
        }
    }

    // The provisioning dialogs belong to the screen, not to a row: a run goes on when its row
    // scrolls away.
    StateDialog {
        objectName: "waitingDialog"
        isOpen: page.provisioning.waitingDialogOpen
        pageCurrent: page.isCurrent
        title: "Provisioning"
        onClosed: page.takeBackFocus()
        onDismissed: page.provisioning.stopProvisioning()

        Column {
            width: parent.width
            spacing: 16

            Label {
                objectName: "waitingText"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: page.provisioning.waitingText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
            }

            // Added below the waiting text after a long wait without an answer.
            Label {
                objectName: "waitingHelp"
                visible: text.length > 0
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                width: parent.width
                text: page.provisioning.waitingHelp
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                color: Material.secondaryTextColor
            }
        }

        footer: DialogButtonBox {
            ActionButton {
                objectName: "stopButton"
                focus: true
                text: "Stop"
                onClicked: page.provisioning.stopProvisioning()
            }
        }
    }

    StateDialog {
        objectName: "resultDialog"
        isOpen: page.provisioning.resultDialogOpen
        pageCurrent: page.isCurrent
        title: "Device provisioned"
        onClosed: page.takeBackFocus()
        onDismissed: page.provisioning.closeResultDialog()

        Label {
            objectName: "resultText"
            Accessible.role: Accessible.StaticText
            Accessible.name: page.provisioning.resultLines.join("\n")
            width: parent.width
            text: page.provisioning.resultDisplay
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
        }

        footer: DialogButtonBox {
            ActionButton {
                objectName: "okButton"
                focus: true
                text: "OK"
                onClicked: page.provisioning.acknowledgeResult()
            }
        }
    }
}
