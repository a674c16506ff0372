import QtQuick
import QtQuick.Controls.Material
import ZelIrrigation

// The stack of screens, driven by the navigator; the first screen comes from the route "home".
Item {
    id: frame

    property alias stack: stack

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
    }

    Connections {
        target: Navigator
        function onPushRequested(page) {
            stack.push(page, {}, stack.depth === 0 ? StackView.Immediate : StackView.PushTransition)
        }
        function onPopRequested() {
            if (stack.depth > 1)
                stack.pop()
        }
    }

    Component.onCompleted: Navigator.push("home")
}
