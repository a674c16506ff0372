import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A modal dialog that the screen's C++ state opens and closes. It shows while the state holds
// it open and its screen is the current one (popups live in the window's overlay, above every
// screen); Escape or a click outside tells the state through `dismissed`, as a button would.
Dialog {
    id: dialog

    property bool isOpen: false
    property bool pageCurrent: true
    // The title as drawn: outside text in it isolated and on one line. `title` stays exact and
    // names the dialog for assistive technology.
    property string heading: title

    signal dismissed()

    parent: Overlay.overlay
    // Centred on whole pixels: the background is drawn through a layer (for its shadow) that
    // snaps to the pixel grid while the footer does not, and at half a pixel their edges part
    // into white notches along the dialog's rim.
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.round(Math.min(parent.width - 48, 400))
    height: Math.round(implicitHeight)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    visible: isOpen && pageCurrent
    onAboutToHide: if (isOpen && pageCurrent) dismissed()

    // Wraps instead of eliding: a long network name stays readable on a narrow window.
    header: PlainLabel {
        text: dialog.heading
        padding: 24
        bottomPadding: 0
        font.bold: true
        font.pixelSize: 16
        Accessible.role: Accessible.Heading
        Accessible.name: dialog.title
    }
}
