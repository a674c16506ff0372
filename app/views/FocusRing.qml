import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T

// A ring around a control's shape while it has the keyboard focus, for controls whose own focus
// look is too faint to see (the round buttons). Declare it inside the control.
Rectangle {
    required property T.Control control
    // The gap between the control's shape and the ring.
    property real spread: 3

    // The control's background is a sibling of the ring, the control is gone while both are destroyed.
    anchors.fill: control?.background ?? undefined
    anchors.margins: -spread
    radius: (control?.background?.radius ?? 2) + spread
    visible: control?.visualFocus ?? false
    color: "transparent"
    border.width: 2
    border.color: Material.accentColor
}
