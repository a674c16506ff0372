import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import ZelIrrigation

Page {
    id: page

    HomePageState {
        id: homeState
    }

    header: TitleBar {
        title: "ZEL Irrigation Control"
        leading: "settings"
        onLeadingClicked: Navigator.push("settings")
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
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
            }
            background: Rectangle {
                color: "transparent"
                radius: 2
                border.width: 2
                border.color: siteLink.Material.accentColor
                visible: siteLink.visualFocus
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
            }
            background: Pane {
                Material.elevation: card.down ? 8 : 4
                Material.background: "white"

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -8
                    color: "transparent"
                    radius: 2
                    border.width: 2
                    border.color: card.Material.accentColor
                    visible: card.visualFocus
                }
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }

    FloatingButton {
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
