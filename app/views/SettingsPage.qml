import QtQuick
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import ZelIrrigation

Page {
    id: page

    // The title bar shows it; it names the screen for assistive technology.
    title: "Settings"
    Accessible.name: title

    SettingsPageState {
        id: settingsState
    }

    // While the stored address is being read the screen shows only the progress indicator.
    header: TitleBar {
        title: page.title
        visible: settingsState.ready
    }

    BusyIndicator {
        objectName: "readingIndicator"
        Accessible.role: Accessible.Indicator
        Accessible.name: "Reading"
        anchors.centerIn: parent
        running: !settingsState.ready
        visible: !settingsState.ready
    }

    // On a small or scaled screen the form scrolls.
    ScrollingBody {
        id: body
        visible: settingsState.ready
        anchors.fill: parent

        ColumnLayout {
            objectName: "form"
            x: body.padding
            y: body.padding
            width: body.bodyWidth
            spacing: 12

            PlainLabel {
                id: addressLabel
                text: "Link to controller IP:"
                wrapMode: Text.NoWrap
                font.pixelSize: 16
            }

            TextField {
                id: addressField
                objectName: "addressField"
                focus: true
                Accessible.role: Accessible.EditableText
                Accessible.name: addressLabel.text
                text: settingsState.text
                // Also text set by assistive technology, which sends no key events; the setter
                // ignores an unchanged value, so the binding above cannot loop.
                onTextChanged: settingsState.text = text
                selectByMouse: true
                leftPadding: 12
                rightPadding: 12
                topPadding: 14
                bottomPadding: 14
                Layout.fillWidth: true
                // Material in Qt 6.4 has only the underlined field; this draws the outline.
                background: Rectangle {
                    implicitHeight: 48
                    color: "transparent"
                    radius: 4
                    border.width: addressField.activeFocus ? 2 : 1
                    border.color: addressField.activeFocus ? addressField.Material.accentColor
                                                           : addressField.Material.hintTextColor
                }
            }

            // While the card could not open the text as it stands: what it would open, and the host
            // to take from a browser address or from text with blanks around it.
            PlainLabel {
                objectName: "addressHint"
                visible: settingsState.addressHint !== ""
                // The typed text is drawn isolated and on one line.
                text: settingsState.addressHintDisplay
                Accessible.name: settingsState.addressHint
                color: Material.secondaryTextColor
                Layout.fillWidth: true
                Layout.topMargin: -6
                Accessible.role: Accessible.StaticText
            }

            ActionButton {
                id: suggestionButton
                objectName: "suggestionButton"
                visible: settingsState.suggestion !== ""
                text: "Use " + settingsState.suggestion
                Accessible.name: text
                // The button goes with the hint: the field takes the focus back, for Submit.
                onClicked: {
                    settingsState.useSuggestion()
                    addressField.forceActiveFocus(Qt.TabFocusReason)
                    addressField.cursorPosition = addressField.length
                }
                // The host is the user's text: drawn plain, with no shortcut marks.
                contentItem: PlainLabel {
                    text: suggestionButton.text
                    wrapMode: Text.NoWrap
                    font: suggestionButton.font
                    color: suggestionButton.Material.accentColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
            }

            ActionButton {
                objectName: "submitButton"
                text: "Submit"
                flat: false
                highlighted: true
                Material.elevation: 2
                onClicked: settingsState.submit()
            }

            // Once the guided setup has stored the controller's hardware address: look for it on
            // the network when the router has given it another address.
            ColumnLayout {
                objectName: "findSection"
                visible: settingsState.canFind
                Layout.fillWidth: true
                Layout.topMargin: 12
                spacing: 8

                MenuSeparator {
                    Layout.fillWidth: true
                    topPadding: 0
                    bottomPadding: 0
                }

                PlainLabel {
                    objectName: "bssidLabel"
                    text: "Controller BSSID: " + settingsState.bssid
                    wrapMode: Text.NoWrap
                    color: Material.secondaryTextColor
                    Accessible.role: Accessible.StaticText
                }

                RowLayout {
                    spacing: 8
                    ActionButton {
                        id: findButton
                        objectName: "findButton"
                        text: "Find controller"
                        highlighted: true
                        enabled: !settingsState.searching
                        onClicked: settingsState.findController()
                    }
                    ActionButton {
                        id: cancelFindButton
                        objectName: "cancelFindButton"
                        text: "Cancel"
                        visible: settingsState.searching
                        onClicked: settingsState.cancelFind()
                    }
                }

                ProgressBar {
                    objectName: "searchProgressBar"
                    visible: settingsState.searching
                    indeterminate: settingsState.searchFraction < 0
                    value: Math.max(0, settingsState.searchFraction)
                    Layout.fillWidth: true
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: settingsState.searchProgress
                }

                PlainLabel {
                    objectName: "searchProgressText"
                    visible: settingsState.searching
                    text: settingsState.searchProgress
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                }
            }

            // The version, and the report that support asks for.
            ColumnLayout {
                objectName: "aboutSection"
                Layout.fillWidth: true
                Layout.topMargin: 12
                spacing: 8

                MenuSeparator {
                    Layout.fillWidth: true
                    topPadding: 0
                    bottomPadding: 0
                }

                PlainLabel {
                    objectName: "versionLabel"
                    text: "ZEL Irrigation Control, version " + settingsState.version
                    Layout.fillWidth: true
                    color: Material.secondaryTextColor
                    Accessible.role: Accessible.StaticText
                }

                // The clipboard empties when the app closes on many desktops: the report can
                // also go to a file.
                Flow {
                    Layout.fillWidth: true
                    spacing: 8

                    ActionButton {
                        objectName: "copyReportButton"
                        text: "Copy support report"
                        onClicked: settingsState.copySupportReport()
                    }

                    ActionButton {
                        objectName: "saveReportButton"
                        text: "Save support report\u2026"
                        onClicked: reportFileDialog.open()
                    }
                }
            }
        }
    }

    // The platform's own save dialog where it has one.
    FileDialog {
        id: reportFileDialog
        objectName: "reportFileDialog"
        title: "Save support report"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "txt"
        nameFilters: ["Text files (*.txt)", "All files (*)"]
        currentFolder: settingsState.reportFolder
        selectedFile: settingsState.reportFile
        onAccepted: settingsState.saveSupportReport(selectedFile)
    }

    Rectangle {
        id: messageBar
        objectName: "messageBar"
        visible: settingsState.message !== ""
        color: "#323232"
        radius: 4
        height: Math.max(messageText.implicitHeight + 28, useFoundButton.visible ? useFoundButton.implicitHeight + 12 : 0)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        // An alert: a screen reader says the message as the bar appears.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: settingsState.message

        PlainLabel {
            id: messageText
            objectName: "messageText"
            // The bar carries the message; read from the label too, it would be said twice.
            Accessible.ignored: true
            Accessible.name: settingsState.message
            // Addresses and adapter names are outside text: drawn isolated and on one line.
            text: settingsState.messageDisplay
            color: "white"
            anchors.left: parent.left
            anchors.right: useFoundButton.visible ? useFoundButton.left : parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
        }

        // In the found message: stores the address as Submit does.
        ActionButton {
            id: useFoundButton
            objectName: "useFoundAddressButton"
            text: "Use this address"
            visible: settingsState.messageAddress !== ""
            Material.foreground: "#90caf9"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.rightMargin: 8
            onClicked: settingsState.useFoundAddress()
        }

        // A message that offers an address stays until it is used or a newer one comes.
        Timer {
            id: messageTimer
            interval: 4000
            onTriggered: {
                if (settingsState.messageAddress === "")
                    settingsState.dismissMessage()
            }
        }
    }

    // A search takes the focus to "Cancel" and gives it back to "Find controller" when it ends,
    // shown as it was shown on the button that started it.
    property int searchFocusReason: Qt.OtherFocusReason

    Connections {
        target: settingsState
        function onMessageChanged() { messageTimer.restart() }
        function onSearchStarted() {
            page.searchFocusReason = findButton.visualFocus ? Qt.TabFocusReason : Qt.OtherFocusReason
            cancelFindButton.forceActiveFocus(page.searchFocusReason)
        }
        function onSearchEnded() { findButton.forceActiveFocus(page.searchFocusReason) }
    }
}
