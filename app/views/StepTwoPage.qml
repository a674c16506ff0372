import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import ZelIrrigation

Page {
    id: page

    // Popups live in the window's overlay: they hide while a newer screen covers this one.
    readonly property bool isCurrent: page.StackView.status === StackView.Active

    // The dialog title wraps instead of eliding: a long network name stays readable on a narrow window.
    // It may quote a network name, so it is drawn as plain text; its accessible name is exact.
    component DialogTitle: Label {
        property string exactText: text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        padding: 24
        bottomPadding: 0
        font.bold: true
        font.pixelSize: 16
        Accessible.role: Accessible.Heading
        Accessible.name: exactText
    }

    StepTwoPageState {
        id: stepTwoState
    }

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
                }
                focus: ListView.isCurrentItem
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData
                onActiveFocusChanged: if (activeFocus) ListView.view.currentIndex = index

                // A row opened from the keyboard shows its focus again once its dialogs are gone.
                property int focusReasonAfterDialogs: Qt.OtherFocusReason

                function takeBackFocus() {
                    if (page.isCurrent && !tile.passwordDialogOpen && !tile.waitingDialogOpen && !tile.resultDialogOpen)
                        row.forceActiveFocus(row.focusReasonAfterDialogs)
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: tile.openPasswordDialog()

                AccessPointTileState {
                    id: tile
                    ssid: row.modelData
                }

                Dialog {
                    id: passwordDialog
                    objectName: "passwordDialog"
                    parent: Overlay.overlay
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 400)
                    modal: true
                    focus: true
                    // Escape does what a click outside does: onAboutToHide tells the state.
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                    visible: tile.passwordDialogOpen && page.isCurrent
                    title: tile.passwordDialogTitle
                    header: DialogTitle { text: tile.passwordDialogHeading; exactText: passwordDialog.title }
                    onAboutToShow: row.focusReasonAfterDialogs = row.visualFocus ? Qt.TabFocusReason : Qt.OtherFocusReason
                    onOpened: passwordField.forceActiveFocus()
                    onClosed: row.takeBackFocus()
                    onAboutToHide: if (tile.passwordDialogOpen && page.isCurrent) tile.closePasswordDialog()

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

                    footer: DialogButtonBox {
                        Button {
                            objectName: "backButton"
                            text: "Back"
                            flat: true
                            font.capitalization: Font.MixedCase
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            onClicked: tile.closePasswordDialog()
                        }
                        Button {
                            objectName: "submitButton"
                            text: "Submit"
                            flat: true
                            font.capitalization: Font.MixedCase
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            onClicked: tile.submit()
                        }
                    }
                }

                Dialog {
                    id: waitingDialog
                    objectName: "waitingDialog"
                    parent: Overlay.overlay
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 400)
                    modal: true
                    focus: true
                    // Escape does what a click outside does: onAboutToHide tells the state.
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                    visible: tile.waitingDialogOpen && page.isCurrent
                    title: "Provisioning"
                    header: DialogTitle { text: waitingDialog.title }
                    onClosed: row.takeBackFocus()
                    onAboutToHide: if (tile.waitingDialogOpen && page.isCurrent) tile.stopProvisioning()

                    Label {
                        objectName: "waitingText"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        width: parent.width
                        text: tile.waitingText
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                    }

                    footer: DialogButtonBox {
                        Button {
                            objectName: "stopButton"
                            focus: true
                            text: "Stop"
                            flat: true
                            font.capitalization: Font.MixedCase
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            onClicked: tile.stopProvisioning()
                        }
                    }
                }

                Dialog {
                    id: resultDialog
                    objectName: "resultDialog"
                    parent: Overlay.overlay
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 400)
                    modal: true
                    focus: true
                    // Escape does what a click outside does: onAboutToHide tells the state.
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                    visible: tile.resultDialogOpen && page.isCurrent
                    title: "Device provisioned"
                    header: DialogTitle { text: resultDialog.title }
                    onClosed: row.takeBackFocus()
                    onAboutToHide: if (tile.resultDialogOpen && page.isCurrent) tile.closeResultDialog()

                    Label {
                        objectName: "resultText"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: tile.resultLines.join("\n")
                        width: parent.width
                        text: tile.resultDisplay
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                    }

                    footer: DialogButtonBox {
                        Button {
                            objectName: "okButton"
                            focus: true
                            text: "OK"
                            flat: true
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            onClicked: tile.acknowledgeResult()
                        }
                    }
                }
            }
        }
    }
}
