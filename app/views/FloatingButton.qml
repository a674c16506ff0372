import QtQuick
import QtQuick.Controls.Material
import ZelIrrigation

// An extended floating button at the foot of a screen, with a focus ring that shows, and Return
// or Enter pressing it as Space does, as does a screen reader.
RoundButton {
    id: button

    highlighted: true
    font.capitalization: Font.MixedCase
    Material.elevation: 6
    leftPadding: 20
    rightPadding: 20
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
