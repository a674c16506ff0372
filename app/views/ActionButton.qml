import QtQuick
import QtQuick.Controls.Material

// A text button as dialogs and forms use it: words as written, and Return or Enter press it
// as Space does.
Button {
    flat: true
    font.capitalization: Font.MixedCase
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
