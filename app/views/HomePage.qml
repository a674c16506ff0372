import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import ZelIrrigation

Page {
    id: page

    // The title bar shows it; it names the screen for assistive technology.
    title: "ZEL Irrigation Control"
    Accessible.name: title

    HomePageState {
        id: homeState
    }

    // The status is checked whenever the home screen is the one in front, and only then.
    StackView.onActivated: homeState.setOnTop(true)
    StackView.onDeactivating: homeState.setOnTop(false)

    header: TitleBar {
        title: page.title
        leading: "settings"
        onLeadingClicked: Navigator.push("settings")
    }

    // Above the floating buttons; on a small or scaled screen it scrolls.
    ScrollingBody {
        id: body
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: apModeButton.top
        anchors.bottomMargin: 4

        ColumnLayout {
            x: body.padding
            y: body.padding
            width: body.bodyWidth
            height: Math.max(implicitHeight, body.bodyMinimumHeight)
            spacing: 16

            // The maker's site: a link that takes the keyboard focus like any button.
            AbstractButton {
                id: siteLink
                objectName: "siteLink"
                text: homeState.makerSiteText
                focusPolicy: Qt.StrongFocus
                padding: 4
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                Accessible.role: Accessible.Link
                Accessible.name: text
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: homeState.openWebSite()

                contentItem: PlainLabel {
                    text: siteLink.text
                    wrapMode: Text.NoWrap
                    color: siteLink.Material.accentColor
                    font.underline: true
                    font.pixelSize: 16
                    // The link carries the name; read from the label too, it would be said twice.
                    Accessible.ignored: true
                }
                FocusRing {
                    control: siteLink
                    target: siteLink
                    spread: 0
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }

            // The controller card: a raised white pane that acts as one big button.
            AbstractButton {
                id: card
                objectName: "controllerCard"
                text: "Tap here to go to your irrigation controller."
                focusPolicy: Qt.StrongFocus
                focus: true
                padding: 12
                Layout.fillWidth: true
                Layout.preferredHeight: 180
                Accessible.role: Accessible.Button
                Accessible.name: text
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: homeState.openWebBrowser()

                contentItem: PlainLabel {
                    text: card.text
                    font.pixelSize: 20
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    // The card carries the name; read from the label too, it would be said twice.
                    Accessible.ignored: true
                }
                background: Pane {
                    Material.elevation: card.down ? 8 : 4
                    Material.background: "white"
                }
                FocusRing {
                    control: card
                    spread: 5
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }

            // The store's word at start (a damaged settings file replaced), once; made only when
            // there is one, as it seldom is.
            Loader {
                active: homeState.startNotice !== ""
                visible: active
                Layout.fillWidth: true
                sourceComponent: Rectangle {
                objectName: "startNoticeBox"
                visible: homeState.startNotice !== ""
                color: "#fff3e0"
                border.color: "#ffb74d"
                radius: 4
                implicitHeight: startNoticeText.implicitHeight + 20

                AlertLabel {
                    id: startNoticeText
                    objectName: "startNoticeText"
                    // The backup's path is outside text: drawn on one line of its own.
                    text: homeState.startNoticeDisplay
                    spokenText: homeState.startNotice
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 10
                }
            }
            }

            // No address stored yet: where to get one.
            PlainLabel {
                objectName: "firstStartText"
                visible: text !== ""
                text: homeState.firstStartText
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
            }

            // No address stored yet: the hosts of this PC's network that serve a web page (not
            // its router), each offered as the controller may be; a stored one is checked.
            NewDevicesSection {
                objectName: "newDevicesSection"
                visible: homeState.firstStartText !== ""
                Layout.fillWidth: true
                offerPrefix: "homeNewDevice"
                devices: NewDevicesState {
                    onStored: homeState.checkAgain()
                }
            }

            // Whether the controller answers at its stored address; nothing until that is known,
            // and nothing made before then, so that the first frame costs what it did.
            Loader {
                objectName: "statusLoader"
                active: homeState.status !== ""
                visible: active
                Layout.fillWidth: true
                sourceComponent: statusComponent
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }

    Component {
        id: statusComponent

        ColumnLayout {
            objectName: "statusSection"
            spacing: 8

            // A search that starts takes the focus to Cancel, and gives it back to Find when it
            // ends.
            readonly property bool searching: homeState.searching
            onSearchingChanged: {
                if (searching && findButton.activeFocus)
                    cancelFindButton.forceActiveFocus(Qt.TabFocusReason)
                else if (!searching && cancelFindButton.activeFocus)
                    findButton.forceActiveFocus(Qt.TabFocusReason)
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                // Reachable with Tab so that the sentence can be read again.
                Control {
                    id: statusBox
                    objectName: "statusBox"
                    focusPolicy: Qt.TabFocus
                    Layout.fillWidth: true
                    padding: 4
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: homeState.status
                    contentItem: PlainLabel {
                        objectName: "statusText"
                        // The address is outside text: drawn isolated and on one line.
                        text: homeState.statusDisplay
                        font.pixelSize: 15
                        Accessible.ignored: true
                    }
                    // The shape the focus ring goes around.
                    background: Item {}
                    FocusRing {
                        control: statusBox
                        spread: 0
                    }
                }

                ActionButton {
                    objectName: "checkAgainButton"
                    text: "Check again"
                    enabled: !homeState.checking && !homeState.searching
                    onClicked: homeState.checkAgain()
                }
            }

            RowLayout {
                visible: homeState.canFind || homeState.searching
                spacing: 8
                ActionButton {
                    id: findButton
                    objectName: "homeFindButton"
                    text: "Find controller"
                    highlighted: true
                    enabled: !homeState.searching
                    onClicked: homeState.findController()
                }
                ActionButton {
                    id: cancelFindButton
                    objectName: "homeCancelFindButton"
                    text: "Cancel"
                    visible: homeState.searching
                    onClicked: homeState.cancelFind()
                }
            }

            ProgressBar {
                objectName: "homeSearchProgressBar"
                visible: homeState.searching
                indeterminate: homeState.searchFraction < 0
                value: Math.max(0, homeState.searchFraction)
                Layout.fillWidth: true
                Accessible.role: Accessible.ProgressBar
                Accessible.name: homeState.searchProgress
            }

            PlainLabel {
                objectName: "homeSearchProgressText"
                visible: homeState.searching
                text: homeState.searchProgress
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
            }

            AlertLabel {
                objectName: "searchResultText"
                visible: homeState.searchResult !== ""
                text: homeState.searchResultDisplay
                spokenText: homeState.searchResult
                Layout.fillWidth: true
            }

            ActionButton {
                objectName: "useFoundAddressButton"
                text: "Use this address"
                highlighted: true
                visible: homeState.foundAddress !== ""
                onClicked: homeState.useFoundAddress()
            }
        }
    }

    // The last action's word; made the first time there is one.
    Loader {
        objectName: "homeMessageBar"
        active: homeState.message !== ""
        visible: active
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        // Above the floating buttons.
        anchors.bottomMargin: 88
        z: 1

        sourceComponent: Rectangle {
            // Made hidden and then shown, as it was when it lived with the page: a screen
            // reader hears the sentence as it appears.
            visible: false
            Component.onCompleted: visible = Qt.binding(() => homeState.message !== "")
            height: homeMessageText.implicitHeight + 28
            color: "#323232"
            radius: 4

        AlertLabel {
            id: homeMessageText
            objectName: "homeMessageText"
            spokenText: homeState.message
            // The address is outside text: drawn isolated and on one line.
            text: homeState.messageDisplay
            color: "white"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
        }
        }
    }

        Timer {
            id: homeMessageTimer
            interval: 4000
            onTriggered: homeState.dismissMessage()
        }

    Connections {
        target: homeState
        function onMessageChanged() { homeMessageTimer.restart() }
    }

    FloatingButton {
        id: apModeButton
        objectName: "apModeButton"
        text: "AP Mode"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 16
        onClicked: Navigator.push("ap")
    }

    FloatingButton {
        objectName: "configureButton"
        text: "Configure"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        onClicked: Navigator.push("one")
    }
}
