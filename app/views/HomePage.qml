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

    header: TitleBar {
        title: page.title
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
