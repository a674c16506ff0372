import QtQuick
import QtQuick.Controls.Material

// Instructions that scroll when a small window or a large font cannot show them whole above the
// screen's buttons; the scroll bar then stays in sight beside them. The screen binds Up and Down
// to scrollUp() and scrollDown().
Flickable {
    id: scroller

    property alias text: instructions.text
    property alias pixelSize: instructions.font.pixelSize

    function scrollUp() { scrollBar.decrease() }
    function scrollDown() { scrollBar.increase() }

    objectName: "instructionsScroller"
    contentHeight: instructions.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        id: scrollBar
        parent: scroller.parent
        anchors.top: scroller.top
        anchors.bottom: scroller.bottom
        anchors.left: scroller.right
        anchors.leftMargin: 4
        policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    PlainLabel {
        id: instructions
        objectName: "instructions"
        width: scroller.width
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.StaticText
    }
}
