import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import ZelIrrigation

// The stack of screens, driven by the navigator; the first screen comes from the route "home".
// Each screen says where its keyboard focus starts (the control holding `focus: true`); a
// screen reached from the keyboard shows that focus, one reached by mouse keeps it quiet.
Item {
    id: frame

    property alias stack: stack
    // Where dialogs open. From the templates: the generic QtQuick.Controls import would load the
    // plugin that picks a style at run time, on the road to the first frame.
    readonly property Item overlay: T.Overlay.overlay

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
    }

    // Read by compiled bindings, once: the functions below run uncompiled, and there the first
    // look-up of an enum by name reads all of its type's enums (the whole Qt namespace's for
    // Qt.TabFocusReason), on the road to the first frame.
    readonly property int tabFocusReason: Qt.TabFocusReason
    readonly property int otherFocusReason: Qt.OtherFocusReason
    readonly property int immediate: StackView.Immediate
    readonly property int pushTransition: StackView.PushTransition

    function focusReason() {
        return shownFocus(frame.Window.activeFocusItem) ? frame.tabFocusReason
                                                        : frame.otherFocusReason
    }

    // Any item may hold the focus; controls and text fields also say how it came. Untyped, as
    // only some items have these properties.
    function shownFocus(item) {
        return item ? item.visualFocus : false
    }
    function passFocusReason(item, reason) {
        if (item && item.focusReason !== undefined)
            item.focusReason = reason
    }

    // Focus scopes hand the focus on to their chosen control without the reason: pass it on.
    function focusScreen(reason) {
        stack.currentItem.forceActiveFocus(reason)
        passFocusReason(frame.Window.activeFocusItem, reason)
    }

    Connections {
        target: Navigator
        function onPushRequested(page) {
            // The first screen shows where its focus starts: a key pressed at once acts on a
            // control the user can see.
            const reason = stack.depth === 0 ? frame.tabFocusReason : frame.focusReason()
            stack.push(page, {}, stack.depth === 0 ? frame.immediate : frame.pushTransition)
            frame.focusScreen(reason)
        }
        function onPopRequested() {
            if (stack.depth > 1) {
                const reason = frame.focusReason()
                stack.pop()
                frame.focusScreen(reason)
            }
        }
    }

    // Escape and Alt+Left go back as the back button does, where it is shown; Ctrl+Q closes the
    // window. When each applies is the shortcuts' own decision; a dialog keeps Escape for itself.
    WindowShortcuts {
        id: shortcuts
        depth: stack.depth
        dialogOpen: frame.overlay ? frame.overlay.visible : false
        backButtonShown: {
            const bar = stack.currentItem ? stack.currentItem.header : null
            return !!bar && bar.visible && bar.leading === "back"
        }
        onCloseRequested: frame.Window.window.close()
    }

    Shortcut {
        sequences: ["Esc", "Alt+Left"]
        enabled: shortcuts.canGoBack
        onActivated: shortcuts.back()
    }

    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: shortcuts.quit()
    }

    Component.onCompleted: Navigator.push("home")
}
