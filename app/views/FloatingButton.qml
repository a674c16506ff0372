import QtQuick
import QtQuick.Controls.Material
import ZelIrrigation

// An extended floating button at the foot of a screen, with a focus ring that shows, and Return
// or Enter pressing it as Space does.
RoundButton {
    id: button

    highlighted: true
    font.capitalization: Font.MixedCase
    Material.elevation: 6
    leftPadding: 20
    rightPadding: 20
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        control: button
    }
}
