import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import ZelIrrigation

// The title bar: the leading place holds the back button, or the screen's own button.
ToolBar {
    id: bar

    property string title
    // "back" pops the screen; "settings" shows the home screen's settings button.
    property string leading: "back"

    signal leadingClicked()

    Material.foreground: "white"

    RowLayout {
        anchors.fill: parent
        spacing: 8

        ToolButton {
            id: leadingButton
            objectName: bar.leading === "back" ? "backButton" : "settingsButton"
            icon.source: bar.leading === "back" ? "qrc:/ZelIrrigation/icons/arrow_back.svg"
                                                : Icons.source("settings")
            icon.color: "white"
            Accessible.role: Accessible.Button
            Accessible.name: bar.leading === "back" ? "Back" : "Settings"
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            // A screen reader's "Press": Qt Quick's buttons of Qt 6.4 ignore it.
            Accessible.onPressAction: clicked()
            onClicked: bar.leading === "back" ? Navigator.pop() : bar.leadingClicked()

            // A white circle around the icon: the accent would vanish on the blue bar.
            FocusRing {
                control: leadingButton
                round: true
                spread: 7
                overPrimary: true
            }
        }
        PlainLabel {
            objectName: "title"
            Accessible.role: Accessible.Heading
            text: bar.title
            wrapMode: Text.NoWrap
            font.pixelSize: 20
            font.weight: Font.Medium
            elide: Label.ElideRight
            verticalAlignment: Qt.AlignVCenter
            Layout.fillWidth: true
        }
    }
}
