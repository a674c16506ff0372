import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import ZelIrrigation

// One row of the network list with its password dialog. The row's state (AccessPointTileState)
// decides; the row binds to it and calls it.
ItemDelegate {
    id: row

    // One map of the list's rows: kind ("network", "hidden", "other"), ssid, title, name,
    // security, securityText, bars, signalText, description.
    required property var modelData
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

    objectName: modelData.kind === "other" ? "otherNetworkRow" : "networkRow" + index
    width: ListView.view.width
    // The name is drawn by a plain label and never set as the button's text: a delegate's own
    // label renders markup (an <img> in a name crashes it) and takes "&" as a shortcut marker.
    contentItem: RowLayout {
        spacing: 8

        PlainLabel {
            objectName: "rowLabel"
            Layout.fillWidth: true
            text: row.modelData.title
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            // Our words for a row without a name of its own, set apart from the names.
            font.italic: row.modelData.kind !== "network"
            // The row carries the name; read from the label too, it would be said twice.
            Accessible.ignored: true
        }

        Image {
            objectName: "securityIcon"
            visible: row.modelData.security !== ""
            source: row.modelData.security === "open" ? "qrc:/ZelIrrigation/icons/lock_open.svg"
                                                      : "qrc:/ZelIrrigation/icons/lock.svg"
            Accessible.role: Accessible.Graphic
            Accessible.name: row.modelData.securityText
        }

        // As many strong bars as the signal is strong, out of four.
        Image {
            objectName: "signalIcon"
            visible: row.modelData.bars > 0
            source: "qrc:/ZelIrrigation/icons/signal_" + Math.max(1, row.modelData.bars) + ".svg"
            Accessible.role: Accessible.Graphic
            Accessible.name: row.modelData.signalText
        }
    }
    focus: ListView.isCurrentItem
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: modelData.name
    Accessible.description: modelData.description
    onActiveFocusChanged: if (activeFocus) ListView.view.currentIndex = index
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    // A screen reader's "Press": Qt Quick's delegates of Qt 6.4 ignore it.
    Accessible.onPressAction: clicked()
    onClicked: tile.openPasswordDialog()

    // Inside the row: rows touch each other and the list clips what lies outside.
    FocusRing {
        control: row
        spread: -2
    }

    AccessPointTileState {
        id: tile
        page: row.pageState
        ssid: row.modelData.ssid
        asksName: row.modelData.kind !== "network"
    }

    StateDialog {
        id: passwordDialog
        objectName: "passwordDialog"
        isOpen: tile.passwordDialogOpen
        pageCurrent: row.pageCurrent
        title: tile.passwordDialogTitle
        heading: tile.passwordDialogHeading
        onAboutToShow: row.passwordDialogAboutToShow()
        onOpened: (tile.asksName && tile.ssid.length === 0 ? nameField : passwordField).forceActiveFocus()
        onClosed: row.passwordDialogClosed()
        onDismissed: tile.closePasswordDialog()

        Column {
            width: parent.width
            spacing: 12

            // Only for a network the scan cannot name: "Other network…" and hidden rows.
            PlainLabel {
                visible: tile.asksName
                width: parent.width
                text: "Network name"
                font.pixelSize: 13
                color: Material.secondaryTextColor
                // The field carries the same name.
                Accessible.ignored: true
            }

            TextField {
                id: nameField
                objectName: "nameField"
                visible: tile.asksName
                width: parent.width
                placeholderText: "Network name"
                Accessible.role: Accessible.EditableText
                Accessible.name: "Network name"
                text: tile.ssid
                // Also text set by assistive technology; the setter ignores an unchanged value.
                onTextChanged: tile.ssid = text
                Keys.onReturnPressed: (event) => event.accepted = true
                Keys.onEnterPressed: (event) => event.accepted = true
            }

            TextField {
                id: passwordField
                objectName: "passwordField"
                width: parent.width
                placeholderText: "Password"
                // Shown only at the user's request; hidden again whenever the dialog opens.
                echoMode: tile.passwordShown ? TextInput.Normal : TextInput.Password
                passwordCharacter: "\u2022"
                // Also while shown: no input method learns, suggests or keeps what is typed.
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                  | Qt.ImhNoAutoUppercase
                // Room for the show/hide button at the end of the field.
                rightPadding: showHideButton.width + 4
                Accessible.role: Accessible.EditableText
                Accessible.name: "Password"
                Accessible.description: placeholderText
                // Hidden text never reaches a screen reader or any other accessibility client
                // (installMaskedAccessibility); text the user chose to show may, as in the
                // systems' own password fields.
                text: tile.password
                // Also text set by assistive technology, which sends no key events; the
                // setter ignores an unchanged value, so the binding above cannot loop.
                onTextChanged: tile.password = text
                Keys.onReturnPressed: (event) => event.accepted = true
                Keys.onEnterPressed: (event) => event.accepted = true

                ToolButton {
                    id: showHideButton
                    objectName: "showHideButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon.source: tile.passwordShown ? "qrc:/ZelIrrigation/icons/visibility_off.svg"
                                                    : "qrc:/ZelIrrigation/icons/visibility.svg"
                    // Reached with Tab; a click leaves the focus in the field.
                    focusPolicy: Qt.TabFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: tile.showHideName
                    // A screen reader's "Press": Qt Quick's buttons of Qt 6.4 ignore it.
                    Accessible.onPressAction: tile.togglePasswordShown()
                    ToolTip.visible: hovered
                    ToolTip.text: tile.showHideName
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: tile.togglePasswordShown()

                    FocusRing {
                        control: showHideButton
                        target: showHideButton
                        round: true
                        spread: -4
                    }
                }
            }

            // Why "Submit" was refused, in the library's own words.
            AlertLabel {
                objectName: "passwordRefusal"
                visible: text.length > 0
                width: parent.width
                text: tile.refusal
                color: Material.color(Material.Red, Material.Shade800)
            }

            PlainLabel {
                objectName: "openNetworkNote"
                visible: text.length > 0
                width: parent.width
                text: tile.openNetworkNote
                Accessible.role: Accessible.StaticText
            }

            // Advice only: it never keeps "Submit" from sending what was typed.
            AlertLabel {
                objectName: "typoWarning"
                visible: text.length > 0
                width: parent.width
                text: tile.typoWarningDisplay
                spokenText: tile.typoWarning
                color: Material.color(Material.DeepOrange, Material.Shade800)
            }

            ActionButton {
                id: savedPasswordButton
                objectName: "savedPasswordButton"
                visible: tile.savedPasswordKnown
                text: "Use this PC's saved password"
                Material.foreground: Material.accentColor
                leftPadding: 8
                rightPadding: 8
                onClicked: { tile.useSavedPassword(); submitButton.forceActiveFocus(Qt.TabFocusReason) }
            }

            // Only when this PC is on another network than the chosen one.
            AlertLabel {
                objectName: "passwordDialogWarning"
                visible: text.length > 0
                width: parent.width
                text: tile.passwordDialogWarning
                color: Material.color(Material.DeepOrange, Material.Shade800)
            }
        }

        footer: DialogButtonBox {
            ActionButton {
                objectName: "backButton"
                text: "Back"
                onClicked: tile.closePasswordDialog()
            }
            ActionButton {
                id: submitButton
                objectName: "submitButton"
                text: "Submit"
                onClicked: tile.submit()
            }
        }
    }
}
