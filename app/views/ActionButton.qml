import QtQuick
import QtQuick.Controls.Material
import ZelIrrigation

// A text button as dialogs and forms use it: words as written, Return or Enter press it as
// Space does, as does a screen reader, and the focus ring shows when the keyboard brings the
// focus.
Button {
    id: button

    flat: true
    font.capitalization: Font.MixedCase
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    // A screen reader's "Press": Qt Quick's buttons of Qt 6.4 ignore it. Handling it makes the
    // button a node of the accessibility tree from the start, also while hidden: a hidden one
    // is left out, as Qt leaves out the buttons it has not named yet.
    Accessible.onPressAction: if (enabled) clicked()
    Accessible.ignored: !visible

    FocusRing {
        control: button
    }
}
