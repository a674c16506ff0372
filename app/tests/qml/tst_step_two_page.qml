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
            compare(find("networkRow0").text, "strong")
            compare(find("networkRow1").text, "weak")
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
