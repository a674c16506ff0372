import QtQuick
import QtQuick.Controls
import QtTest
import ZelIrrigation

// Only refused passwords are submitted here: an accepted one would start a real broadcast,
// which belongs to the namespaced road test.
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

    TestCase {
        name: "StepTwoPage"
        when: windowShown

        property var frame

        function init() {
            testHooks.reset()
            testHooks.setScanAnswer('[{"SSID":"weak","SignalQuality":"10"},{"SSID":"strong","SignalQuality":"90"}]')
            frame = createTemporaryObject(frameComponent, root)
            tryCompare(frame.stack, "depth", 1)
            Navigator.push("two")
            tryCompare(frame.stack, "depth", 2)
            tryCompare(frame.stack, "busy", false)
        }

        function find(name) {
            const item = findChild(frame.stack.currentItem, name)
            verify(item, name + " not found")
            return item
        }

        // The row's dialog of that name, or null while it is closed.
        function dialog(row, name) {
            const popup = findChild(find(row), name)
            return popup && popup.visible ? popup : null
        }

        function openPasswordDialog(row) {
            tryVerify(() => findChild(frame.stack.currentItem, row) !== null)
            mouseClick(find(row))
            tryVerify(() => dialog(row, "passwordDialog") !== null && dialog(row, "passwordDialog").opened, 5000, "password dialog of " + row + " opens")
            return dialog(row, "passwordDialog")
        }

        function test_rowsShowTheScannedNetworks() {
            compare(find("title").text, "WiFi Connection")
            compare(find("heading").text, "Click on your WiFi network to begin connecting.")
            tryCompare(find("networkList"), "count", 2)
            tryVerify(() => findChild(frame.stack.currentItem, "networkRow0") !== null)
            compare(findChild(find("networkRow0"), "rowLabel").text, "strong")
            compare(findChild(find("networkRow1"), "rowLabel").text, "weak")
            compare(find("networkRow0").Accessible.name, "strong")
        }

        function test_passwordDialogKeepsWhatWasTyped() {
            const passwordDialog = openPasswordDialog("networkRow0")
            compare(passwordDialog.title, "Enter password for strong")
            const field = findChild(passwordDialog.contentItem, "passwordField")
            tryCompare(field, "activeFocus", true)
            compare(field.placeholderText, "Password")
            compare(field.passwordCharacter, "\u2022")
            keyClick("a")
            keyClick("b")
            keyClick(Qt.Key_Return)
            verify(passwordDialog.opened)
            mouseClick(findChild(passwordDialog.footer, "backButton"))
            tryVerify(() => dialog("networkRow0", "passwordDialog") === null, 5000, "Back closes")

            const reopened = openPasswordDialog("networkRow0")
            compare(findChild(reopened.contentItem, "passwordField").text, "ab")
        }

        // Dictation software and screen readers set the text without key events: the row's state
        // must still get it (65 characters: refused as too long, not as empty).
        function test_passwordSetWithoutKeysReachesTheRow() {
            const passwordDialog = openPasswordDialog("networkRow0")
            findChild(passwordDialog.contentItem, "passwordField").text = "x".repeat(65)
            mouseClick(findChild(passwordDialog.footer, "submitButton"))
            tryVerify(() => dialog("networkRow0", "passwordDialog") === null)
            compare(testHooks.unhandledErrors(), ["Unhandled error: Password length is greater than 64"])
        }

        function test_arrowKeysOnAnEmptyListAreHarmless() {
            failOnWarning(/TypeError/)
            testHooks.setScanAnswer("[]")
            Navigator.pop()
            tryCompare(frame.stack, "depth", 1)
            Navigator.push("two")
            tryCompare(frame.stack, "depth", 2)
            tryCompare(frame.stack, "busy", false)
            const list = find("networkList")
            list.forceActiveFocus()
            compare(list.count, 0)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Up)
        }

        function test_refusedPasswordOpensNoWaitingDialog() {
            const passwordDialog = openPasswordDialog("networkRow1")
            keyClick("x")
            mouseClick(findChild(passwordDialog.footer, "submitButton"))
            tryVerify(() => dialog("networkRow1", "passwordDialog") === null)
            verify(dialog("networkRow1", "waitingDialog") === null)
            compare(testHooks.unhandledErrors(), ["Unhandled error: Minimum length of password is 8"])
        }
    }
}
