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
            text: "Click on your WiFi network to begin connecting."
            font.pixelSize: 16
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.margins: 16
        }

        ListView {
            id: networkList
            objectName: "networkList"
            model: stepTwoState.ssids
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
                text: modelData
                Accessible.name: modelData
                onClicked: tile.openPasswordDialog()

                AccessPointTileState {
                    id: tile
                    ssid: row.modelData
                }

                Dialog {
                    objectName: "passwordDialog"
                    parent: Overlay.overlay
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 400)
                    modal: true
                    visible: tile.passwordDialogOpen && page.isCurrent
                    title: "Enter password for " + tile.ssid
                    onOpened: passwordField.forceActiveFocus()
                    onAboutToHide: if (tile.passwordDialogOpen && page.isCurrent) tile.closePasswordDialog()

                    TextField {
                        id: passwordField
                        objectName: "passwordField"
                        width: parent.width
                        placeholderText: "Password"
                        echoMode: TextInput.Password
                        passwordCharacter: "\u2022"
                        text: tile.password
                        onTextEdited: tile.password = text
                        Keys.onReturnPressed: (event) => event.accepted = true
                        Keys.onEnterPressed: (event) => event.accepted = true
                    }

                    footer: DialogButtonBox {
                        Button {
                            objectName: "backButton"
                            text: "Back"
                            flat: true
                            font.capitalization: Font.MixedCase
                            onClicked: tile.closePasswordDialog()
                        }
                        Button {
                            objectName: "submitButton"
                            text: "Submit"
                            flat: true
                            font.capitalization: Font.MixedCase
                            onClicked: tile.submit()
                        }
                    }
                }

                Dialog {
                    objectName: "waitingDialog"
                    parent: Overlay.overlay
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 400)
                    modal: true
                    visible: tile.waitingDialogOpen && page.isCurrent
                    title: "Provisioning"
                    onAboutToHide: if (tile.waitingDialogOpen && page.isCurrent) tile.stopProvisioning()

                    Label {
                        objectName: "waitingText"
                        width: parent.width
                        text: tile.waitingText
                        wrapMode: Text.WordWrap
                    }

                    footer: DialogButtonBox {
                        Button {
                            objectName: "stopButton"
                            text: "Stop"
                            flat: true
                            font.capitalization: Font.MixedCase
                            onClicked: tile.stopProvisioning()
                        }
                    }
                }

                Dialog {
                    objectName: "resultDialog"
                    parent: Overlay.overlay
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 400)
                    modal: true
                    visible: tile.resultDialogOpen && page.isCurrent
                    title: "Device provisioned"
                    onAboutToHide: if (tile.resultDialogOpen && page.isCurrent) tile.closeResultDialog()

                    Label {
                        objectName: "resultText"
                        width: parent.width
                        text: tile.resultLines.join("\n")
                        wrapMode: Text.WordWrap
                    }

                    footer: DialogButtonBox {
                        Button {
                            objectName: "okButton"
                            text: "OK"
                            flat: true
                            onClicked: tile.acknowledgeResult()
                        }
                    }
                }
            }
        }
    }
}
