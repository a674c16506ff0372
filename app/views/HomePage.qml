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

        Label {
            id: siteLink
            objectName: "siteLink"
            text: homeState.makerSiteText
            color: Material.accentColor
            font.underline: true
            font.pixelSize: 16
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Accessible.role: Accessible.Link
            Accessible.name: homeState.makerSiteText

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: homeState.openWebSite()
            }
        }

        Pane {
            id: card
            objectName: "controllerCard"
            Material.elevation: 4
            Material.background: "white"
            Layout.fillWidth: true
            Layout.preferredHeight: 180
            Accessible.role: Accessible.Button
            Accessible.name: cardText.text

            Label {
                id: cardText
                anchors.fill: parent
                text: "Tap here to go to your irrigation controller."
                font.pixelSize: 20
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: homeState.openWebBrowser()
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }

    RoundButton {
        objectName: "apModeButton"
        text: "AP Mode"
        highlighted: true
        font.capitalization: Font.MixedCase
        Material.elevation: 6
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 16
        leftPadding: 20
        rightPadding: 20
        onClicked: Navigator.push("ap")
    }

    RoundButton {
        objectName: "configureButton"
        text: "Configure"
        highlighted: true
        font.capitalization: Font.MixedCase
        Material.elevation: 6
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        leftPadding: 20
        rightPadding: 20
        onClicked: Navigator.push("one")
    }
}
