pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import ZelIrrigation

Page {
    id: page

    // The title bar shows it; it names the screen for assistive technology.
    title: "WiFi Connection"
    Accessible.name: title

    // Popups live in the window's overlay: they hide while a newer screen covers this one.
    readonly property bool isCurrent: page.StackView.status === StackView.Active

    StepTwoPageState {
        id: stepTwoState
    }

    // The row that was current gets the focus back once the dialogs are gone; one opened from
    // the keyboard shows it again.
    property int focusReasonAfterDialogs: Qt.OtherFocusReason
    // The row is read untyped: Qt 6.4's compiled code reads a row's own properties through a
    // cast to NetworkRow as undefined booleans.
    function rememberFocus() {
        page.focusReasonAfterDialogs = page.rowShowsFocus(networkList.currentItem)
            ? Qt.TabFocusReason : Qt.OtherFocusReason
    }
    function rowShowsFocus(row) {
        return row ? row.visualFocus : false
    }
    function takeBackFocus() {
        page.giveFocusBack(networkList.currentItem)
    }
    function giveFocusBack(row) {
        if (row && page.isCurrent && !row.passwordDialogOpen && !provisioning.waitingDialogOpen
                && !provisioning.resultDialogOpen)
            row.forceActiveFocus(page.focusReasonAfterDialogs)
    }

    readonly property ProvisioningFlow provisioning: stepTwoState.provisioning

    header: TitleBar {
        title: page.title
    }

    MenuSeparator {
        id: separator
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        topPadding: 0
        bottomPadding: 0
    }

    // The heading and the notice scroll with the rows: on a short or scaled window a long notice
    // would otherwise leave no room for the list.
    ScrollingBody {
        id: body
        padding: 0
        anchors.top: separator.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ColumnLayout {
            width: body.bodyWidth
            height: Math.max(implicitHeight, body.bodyMinimumHeight)
            spacing: 0

            PlainLabel {
                objectName: "heading"
                Accessible.role: Accessible.StaticText
                text: "Click on your WiFi network to begin connecting."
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

                FocusRing {
                    control: notice
                }

                Column {
                    id: noticeLines
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 12
                    spacing: 6

                    Repeater {
                        model: stepTwoState.notices
                        delegate: PlainLabel {
                            required property string modelData
                            objectName: "noticeLine"
                            width: noticeLines.width
                            text: modelData
                            font.pixelSize: 14
                        }
                    }

                    // Only on 5 or 6 GHz with a 2.4 GHz access point of the same network in range.
                    ActionButton {
                        objectName: "bandMoveButton"
                        visible: stepTwoState.bandMoveOffered
                        text: "Use 2.4 GHz for the setup"
                        Accessible.name: text
                        Material.foreground: Material.accentColor
                        leftPadding: 8
                        rightPadding: 8
                        onClicked: stepTwoState.useTwoPointFourGHz()
                    }

                    Row {
                        objectName: "bandMoveWorking"
                        visible: stepTwoState.bandMoveWorking
                        spacing: 8

                        BusyIndicator {
                            running: stepTwoState.bandMoveWorking
                            width: 24
                            height: 24
                            Accessible.ignored: true
                        }

                        PlainLabel {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Moving this PC to 2.4 GHz\u2026"
                            font.pixelSize: 14
                        }
                    }
                }
            }

            // While the scan runs: the list is still empty.
            RowLayout {
                objectName: "scanBusy"
                visible: stepTwoState.scanning
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 8
                spacing: 12

                BusyIndicator {
                    objectName: "scanBusyIndicator"
                    running: stepTwoState.scanning
                    implicitWidth: 32
                    implicitHeight: 32
                    // The sentence beside it says the same.
                    Accessible.ignored: true
                }

                PlainLabel {
                    objectName: "scanBusyText"
                    Accessible.role: Accessible.StaticText
                    text: "Looking for WiFi networks\u2026"
                    Layout.fillWidth: true
                }
            }

            // No automatic retry: leaving the screen and coming back scans again.
            AlertLabel {
                objectName: "scanFailure"
                visible: text.length > 0
                text: stepTwoState.scanFailureDisplay
                spokenText: stepTwoState.scanFailure
                color: Material.color(Material.Red, Material.Shade800)
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 8
            }

            ListView {
                id: networkList
                objectName: "networkList"
                model: stepTwoState.rows
                // The current row holds the focus; Up and Down move it through the rows and show it.
                focus: true
                // The list is empty while it scans: then there is no row to show.
                Keys.onUpPressed: { decrementCurrentIndex(); if (currentItem) currentItem.focusReason = Qt.TabFocusReason }
                Keys.onDownPressed: { incrementCurrentIndex(); if (currentItem) currentItem.focusReason = Qt.TabFocusReason }
                Accessible.role: Accessible.List
                Accessible.name: "WiFi networks"
                // The page scrolls, the list shows every row: there are a few dozen at most.
                interactive: false
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: contentHeight

                delegate: NetworkRow {
                    pageState: stepTwoState
                    pageCurrent: page.isCurrent
                    onPasswordDialogAboutToShow: page.rememberFocus()
                    onPasswordDialogClosed: page.takeBackFocus()
                }
            }
        }
    }

    // The provisioning dialogs belong to the screen, not to a row: a run goes on when its row
    // scrolls away.
    StateDialog {
        id: waitingDialog
        objectName: "waitingDialog"
        isOpen: page.provisioning.waitingDialogOpen
        pageCurrent: page.isCurrent
        title: "Provisioning"
        onClosed: page.takeBackFocus()
        onDismissed: page.provisioning.stopProvisioning()

        // Scrolls when the explanation and the offered devices do not fit a small window, so
        // that Stop stays in sight.
        Flickable {
            id: waitingBody

            readonly property real tallest: Math.max(120, waitingDialog.parent.height - 200)
            // The text makes room for the scroll bar rather than run beneath it.
            readonly property bool scrolls: waitingColumn.implicitHeight > tallest

            width: parent.width
            implicitHeight: Math.min(waitingColumn.implicitHeight, tallest)
            contentWidth: width
            contentHeight: waitingColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: waitingBody.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            // The button that Tab brings the focus to is scrolled into sight.
            function reveal(item) {
                if (!item || !waitingBody.scrolls)
                    return
                let inside = item.parent
                while (inside && inside !== waitingBody.contentItem)
                    inside = inside.parent
                if (!inside)
                    return
                const area = item.mapToItem(waitingBody.contentItem, 0, 0, item.width, item.height)
                if (area.y < waitingBody.contentY)
                    waitingBody.contentY = Math.max(0, area.y - 8)
                else if (area.y + area.height > waitingBody.contentY + waitingBody.height)
                    waitingBody.contentY = Math.min(waitingBody.contentHeight - waitingBody.height,
                                                    area.y + area.height + 8 - waitingBody.height)
            }

            Connections {
                target: waitingBody.Window.window
                function onActiveFocusItemChanged() {
                    waitingBody.reveal(waitingBody.Window.activeFocusItem)
                }
            }

            Column {
                id: waitingColumn
                width: waitingBody.width - (waitingBody.scrolls ? 16 : 0)
            spacing: 16

            PlainLabel {
                objectName: "waitingText"
                Accessible.role: Accessible.StaticText
                width: parent.width
                text: page.provisioning.waitingText
                wrapMode: Text.WordWrap
            }

                // Hosts that joined this PC's network during the wait and serve a web page: the
                // controller may be one of them, so they come before the causes. At most three
                // are offered, closest first; nothing is stored unless "Use this address" is
                // pressed.
                NewDeviceOffer {
                    objectName: "newDevice0"
                    width: parent.width
                    offer: page.provisioning.newDevices[0]
                    onUseAddress: page.provisioning.useNewDevice(offer.address)
                    onOpenPage: page.provisioning.openNewDevice(offer.address)
                }
                NewDeviceOffer {
                    objectName: "newDevice1"
                    width: parent.width
                    offer: page.provisioning.newDevices[1]
                    onUseAddress: page.provisioning.useNewDevice(offer.address)
                    onOpenPage: page.provisioning.openNewDevice(offer.address)
                }
                NewDeviceOffer {
                    objectName: "newDevice2"
                    width: parent.width
                    offer: page.provisioning.newDevices[2]
                    onUseAddress: page.provisioning.useNewDevice(offer.address)
                    onOpenPage: page.provisioning.openNewDevice(offer.address)
                }

            // Added below the waiting text after a long wait without an answer.
            PlainLabel {
                objectName: "waitingHelp"
                visible: text.length > 0
                Accessible.role: Accessible.StaticText
                width: parent.width
                text: page.provisioning.waitingHelp
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                color: Material.secondaryTextColor
            }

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
        // The button box keeps its buttons in a focus scope of its own, which the dialog does
        // not enter when it opens: without this, Enter and Space would press nothing.
        onOpened: okButton.forceActiveFocus(Qt.TabFocusReason)
        onClosed: page.takeBackFocus()
        onDismissed: page.provisioning.closeResultDialog()

        PlainLabel {
            objectName: "resultText"
            Accessible.role: Accessible.StaticText
            Accessible.name: Array.from(page.provisioning.resultLines).join("\n")
            width: parent.width
            text: page.provisioning.resultDisplay
            wrapMode: Text.WordWrap
        }

        footer: DialogButtonBox {
            ActionButton {
                id: okButton
                objectName: "okButton"
                focus: true
                text: "OK"
                onClicked: page.provisioning.acknowledgeResult()
            }
        }
    }
}
