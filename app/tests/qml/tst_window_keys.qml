import QtQuick
import QtQuick.Controls
import QtTest
import ZelIrrigation

// The window's keys go back from a pushed screen and never past the first one, and Settings'
// About section shows the version and copies the support report.
Item {
    id: root
    width: 420
    height: 760

    Component {
        id: frameComponent
        AppFrame {
            anchors.fill: parent
        }
    }

    Component {
        id: dialogComponent
        Dialog {
            parent: Overlay.overlay
            modal: true
            focus: true
            closePolicy: Popup.CloseOnEscape
        }
    }

    TestCase {
        name: "WindowKeysAndAbout"
        when: windowShown

        property var frame

        function init() {
            testHooks.reset()
            frame = createTemporaryObject(frameComponent, root)
            tryCompare(frame.stack, "depth", 1)
        }

        function openSettings() {
            Navigator.push("settings")
            tryCompare(frame.stack, "depth", 2)
            tryCompare(frame.stack, "busy", false)
        }

        function find(name) {
            const item = findChild(frame.stack.currentItem, name)
            verify(item, name + " not found")
            return item
        }

        function test_backKeys_data() {
            return [{tag: "Escape", key: Qt.Key_Escape, modifiers: Qt.NoModifier},
                    {tag: "Alt+Left", key: Qt.Key_Left, modifiers: Qt.AltModifier}]
        }

        function test_backKeys(data) {
            openSettings()
            keyClick(data.key, data.modifiers)
            tryCompare(frame.stack, "depth", 1)
            tryCompare(frame.stack, "busy", false)
            // The first screen stays.
            keyClick(data.key, data.modifiers)
            wait(50)
            compare(frame.stack.depth, 1)
        }

        // Escape belongs to an open dialog: it closes the dialog, and only the next one goes back.
        function test_escapeClosesADialogFirst() {
            openSettings()
            const dialog = createTemporaryObject(dialogComponent, frame.stack.currentItem)
            dialog.open()
            tryCompare(dialog, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            compare(frame.stack.depth, 2)
            keyClick(Qt.Key_Escape)
            tryCompare(frame.stack, "depth", 1)
        }

        function test_aboutShowsTheVersionAndCopiesTheReport() {
            openSettings()
            tryVerify(() => find("aboutSection").visible)
            verify(/^ZEL Irrigation Control, version \d+\.\d+\.\d+$/.test(find("versionLabel").text))
            mouseClick(find("copyReportButton"))
            tryCompare(find("messageText"), "text", "Support report copied")
            compare(testHooks.unhandledErrors(), [])
        }
    }
}
