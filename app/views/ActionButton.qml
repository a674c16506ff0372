import QtQuick
import QtQuick.Controls.Material
import ZelIrrigation

// A text button as dialogs and forms use it: words as written, Return or Enter press it as
// Space does, and the focus ring shows when the keyboard brings the focus.
Button {
    id: button

    flat: true
    font.capitalization: Font.MixedCase
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        control: button
    }
}
