import QtQuick

// The one way a control shows that it has the keyboard focus: a 2 px ring around its shape (or
// inside it, for rows that fill the list's width), shown only while the focus came from the
// keyboard. Hover and press keep the style's own tint, so the ring never means the mouse.
// Declare it inside the control.
Rectangle {
    id: ring

    // A control, or a plain item that only the Tab key focuses (then any focus is the keyboard's).
    required property Item control
    // The shape the ring goes around: the control's background, else the control itself.
    property Item target: control?.background ?? control
    // The gap between the shape and the ring; a negative gap draws the ring inside the shape.
    property real spread: 3
    // A circle around the shape's centre (the title bar's round icon buttons) instead of its
    // rounded rectangle.
    property bool round: false
    // On the blue title bar the accent would vanish: the ring is white there.
    property bool overPrimary: false

    // The accent's darkest shade (Material Blue 900): over 3:1 against the window's, the dialogs'
    // and the cards' white and against the shadow under a raised button. Written out: asked of the
    // style by its names, the first ring would read all of the style's enums by name, uncompiled.
    readonly property color accentRingColor: "#0d47a1"

    // The shape in the control's own coordinates: the ring is the control's child.
    readonly property rect shape: !target ? Qt.rect(0, 0, 0, 0)
        : target === control ? Qt.rect(0, 0, control.width, control.height)
        : Qt.rect(target.x, target.y, target.width, target.height)
    readonly property real side: Math.max(shape.width, shape.height)

    // Controls have visualFocus, other items only activeFocus; untyped, as the property is on
    // some items only.
    function shownFocus(item) {
        return item.visualFocus ?? item.activeFocus
    }

    objectName: "focusRing"
    width: (round ? side : shape.width) + 2 * spread
    height: (round ? side : shape.height) + 2 * spread
    // Whole pixels, so that the ring's 2 px stay two sharp lines.
    x: Math.round(shape.x + (shape.width - width) / 2)
    y: Math.round(shape.y + (shape.height - height) / 2)
    radius: round ? width / 2 : Math.max(0, (target?.radius ?? 2) + spread)
    visible: control ? shownFocus(control) : false
    color: "transparent"
    border.width: 2
    border.color: overPrimary ? "white" : accentRingColor
    // Never in the way of a click, and never read out by assistive technology.
    enabled: false
    Accessible.ignored: true
}
