import QtQuick
import QtQuick.Controls.Material

// A screen's body: it scrolls when a small or scaled screen cannot show it whole, while the
// screen's floating buttons stay in sight below it. Its one child sits at (`padding`,
// `padding`), `bodyWidth` wide and at least `bodyMinimumHeight` tall; the control that
// takes the keyboard focus is scrolled into sight.
Flickable {
    id: scroller

    property real padding: 16
    readonly property real bodyWidth: width - 2 * padding
    readonly property real bodyMinimumHeight: height - 2 * padding

    objectName: "bodyScroller"
    clip: true
    contentWidth: width
    contentHeight: contentItem.childrenRect.y + contentItem.childrenRect.height + padding
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    function reveal(item) {
        if (!item || scroller.contentHeight <= scroller.height)
            return
        let inside = item.parent
        while (inside && inside !== scroller.contentItem)
            inside = inside.parent
        if (!inside)
            return
        const area = item.mapToItem(scroller.contentItem, 0, 0, item.width, item.height)
        const margin = 8
        if (area.y - margin < scroller.contentY)
            scroller.contentY = Math.max(0, area.y - margin)
        else if (area.y + area.height + margin > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(scroller.contentHeight - scroller.height,
                                         area.y + area.height + margin - scroller.height)
    }

    Connections {
        target: scroller.Window.window
        function onActiveFocusItemChanged() { scroller.reveal(scroller.Window.activeFocusItem) }
    }
}
