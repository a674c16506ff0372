import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A modal dialog that the screen's C++ state opens and closes. It shows while the state holds
// it open and its screen is the current one (popups live in the window's overlay, above every
// screen); Escape or a click outside tells the state through `dismissed`, as a button would.
// It stays inside the window: on a short or scaled screen its body scrolls between the heading
// and the buttons, which stay in sight, and the control that takes the focus is scrolled into
// view.
Dialog {
    id: dialog

    property bool isOpen: false
    property bool pageCurrent: true
    // The title as drawn: outside text in it isolated and on one line. `title` stays exact and
    // names the dialog for assistive technology.
    property string heading: title
    // What the dialog's users declare inside it goes into the scrolling body.
    default property alias body: bodyColumn.data
    readonly property int windowMargin: 24

    signal dismissed()

    parent: Overlay.overlay
    // Centred on whole pixels: the background is drawn through a layer (for its shadow) that
    // snaps to the pixel grid while the footer does not, and at half a pixel their edges part
    // into white notches along the dialog's rim.
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.round(Math.min(parent.width - 2 * windowMargin, 400))
    height: Math.round(Math.min(implicitHeight, parent.height - 2 * windowMargin))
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

    // Made with the dialog, not deferred as a control's content item is: the body's alias
    // needs it from the start.
    contentItem: bodyScroller
    readonly property Flickable bodyScroller: Flickable {
        id: scroller
        objectName: "dialogScroller"
        implicitHeight: bodyColumn.implicitHeight
        contentWidth: width
        contentHeight: bodyColumn.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // In the dialog's margin beside the body, so that it covers no text.
        ScrollBar.vertical: ScrollBar {
            parent: scroller.parent
            anchors.top: scroller.top
            anchors.bottom: scroller.bottom
            anchors.left: scroller.right
            anchors.leftMargin: 4
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn
                                                             : ScrollBar.AlwaysOff
        }

        Column {
            id: bodyColumn
            width: scroller.width
        }

        function reveal(item) {
            if (!item || scroller.contentHeight <= scroller.height)
                return
            let inside = item.parent
            while (inside && inside !== bodyColumn)
                inside = inside.parent
            if (!inside)
                return
            const area = item.mapToItem(bodyColumn, 0, 0, item.width, item.height)
            const margin = 8
            if (area.y - margin < scroller.contentY)
                scroller.contentY = Math.max(0, area.y - margin)
            else if (area.y + area.height + margin > scroller.contentY + scroller.height)
                scroller.contentY = Math.min(scroller.contentHeight - scroller.height,
                                             area.y + area.height + margin - scroller.height)
        }

        Connections {
            target: dialog.visible ? scroller.Window.window : null
            function onActiveFocusItemChanged() { scroller.reveal(scroller.Window.activeFocusItem) }
        }
    }
}
