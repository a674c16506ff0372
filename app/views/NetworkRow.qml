import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import ZelIrrigation

// One row of the network list with its password dialog. The row's state (AccessPointTileState)
// decides; the row binds to it and calls it.
ItemDelegate {
    id: row

    required property string modelData
    required property int index
    // The screen's state, which the row's state reports to.
    property StepTwoPageState pageState
    // Popups live in the window's overlay: the dialog hides while a newer screen covers the page.
    property bool pageCurrent: true
    readonly property bool passwordDialogOpen: tile.passwordDialogOpen

    // The page keeps the focus across its dialogs: it remembers it before the dialog shows and
    // gives it back once the dialog is gone.
    signal passwordDialogAboutToShow()
    signal passwordDialogClosed()

    objectName: "networkRow" + index
    width: ListView.view.width
    // The name is drawn by a plain label and never set as the button's text: a delegate's own
    // label renders markup (an <img> in a name crashes it) and takes "&" as a shortcut marker.
    contentItem: PlainLabel {
        objectName: "rowLabel"
        text: tile.title
        wrapMode: Text.NoWrap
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

    // Inside the row: rows touch each other and the list clips what lies outside.
    FocusRing {
        control: row
        spread: -2
    }

    AccessPointTileState {
        id: tile
        page: row.pageState
        ssid: row.modelData
    }

    StateDialog {
        id: passwordDialog
        objectName: "passwordDialog"
        isOpen: tile.passwordDialogOpen
        pageCurrent: row.pageCurrent
        title: tile.passwordDialogTitle
        heading: tile.passwordDialogHeading
        onAboutToShow: row.passwordDialogAboutToShow()
        onOpened: passwordField.forceActiveFocus()
        onClosed: row.passwordDialogClosed()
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
            PlainLabel {
                objectName: "passwordDialogWarning"
                visible: text.length > 0
                width: parent.width
                text: tile.passwordDialogWarning
                color: Material.color(Material.DeepOrange, Material.Shade800)
                Accessible.role: Accessible.AlertMessage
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
