import QtQuick
import QtQuick.Controls
import QtTest
import ZelIrrigation

// Accepted passwords reach the fake provisioner of the test hooks, which answers, fails or waits
// as a test says; the real broadcast belongs to the namespaced road test.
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

        // The screen's provisioning dialog of that name, or null while it is closed.
        function pageDialog(name) {
            const popup = findChild(frame.stack.currentItem, name)
            return popup && popup.visible ? popup : null
        }

        function submitPassword(row, password) {
            const passwordDialog = openPasswordDialog(row)
            findChild(passwordDialog.contentItem, "passwordField").text = password
            mouseClick(findChild(passwordDialog.footer, "submitButton"))
            tryVerify(() => pageDialog("waitingDialog") !== null && pageDialog("waitingDialog").opened, 5000, "waiting dialog opens")
            return pageDialog("waitingDialog")
        }

        // A click on the dimmed screen beside the dialog.
        function clickOutside() {
            mouseClick(root, 10, root.height - 10)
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
            // The name is announced once, by the row, not again by its label.
            verify(findChild(find("networkRow0"), "rowLabel").Accessible.ignored)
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

        // Screen readers and every other accessibility client get a bullet for each character,
        // never the password; text they set still reaches the field.
        function test_passwordIsMaskedForAccessibilityClients() {
            const passwordDialog = openPasswordDialog("networkRow0")
            const field = findChild(passwordDialog.contentItem, "passwordField")
            tryCompare(field, "activeFocus", true)
            for (const key of "zebu9")
                keyClick(key)
            compare(field.text, "zebu9")
            const told = testHooks.accessibleTexts(field)
            compare(told.name, "Password")
            compare(told.value, "\u2022".repeat(5))
            compare(told.text, "\u2022".repeat(5))
            for (const key in told)
                verify(!/[zebu9]/.test(told[key]), key + " gives away the password: " + told[key])
            testHooks.setAccessibleValue(field, "said")
            compare(field.text, "said")
            compare(testHooks.accessibleTexts(field).value, "\u2022".repeat(4))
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
            verify(pageDialog("waitingDialog") === null)
            compare(testHooks.unhandledErrors(), ["Unhandled error: Minimum length of password is 8"])
        }
    
        function test_answerIsShownThenOkOpensAHomeScreenOverIt() {
            const waiting = submitPassword("networkRow0", "12345678")
            compare(waiting.title, "Provisioning")
            compare(findChild(waiting.contentItem, "waitingText").text, "Provisioning started. Please wait...")
            testHooks.answerProvisioning(1)
            tryVerify(() => pageDialog("resultDialog") !== null && pageDialog("resultDialog").opened)
            tryVerify(() => pageDialog("waitingDialog") === null)
            const result = pageDialog("resultDialog")
            compare(findChild(result.contentItem, "resultText").Accessible.name,
                    "Device successfully connected to the strong network\n\nDevice:\nIP: 192.168.1.57\nBSSID: 24:0a:c4:5e:71:a2")
            tryVerify(() => testHooks.storedAddress() === "192.168.1.57")

            mouseClick(findChild(result.footer, "okButton"))
            tryCompare(frame.stack, "depth", 3)
            tryCompare(frame.stack, "busy", false)
            // The new home screen covers the result dialog, which stays open beneath it.
            tryVerify(() => !result.visible)
            Navigator.pop()
            tryCompare(frame.stack, "depth", 2)
            tryVerify(() => pageDialog("resultDialog") !== null)
        }

        function test_clickOutsideTheWaitingDialogStops() {
            submitPassword("networkRow0", "12345678")
            clickOutside()
            tryVerify(() => pageDialog("waitingDialog") === null)
            compare(testHooks.provisioningStops(), 1)
            testHooks.answerProvisioning(1)
            wait(50)
            verify(pageDialog("resultDialog") === null)
            compare(testHooks.storedAddress(), undefined)
        }

        function test_clickOutsideTheResultDialogClosesIt() {
            submitPassword("networkRow0", "12345678")
            testHooks.answerProvisioning(1)
            tryVerify(() => pageDialog("resultDialog") !== null && pageDialog("resultDialog").opened)
            clickOutside()
            tryVerify(() => pageDialog("resultDialog") === null)
            compare(frame.stack.depth, 2)
        }

        function test_twoQueuedAnswersOnlyTheFirstIsUsed() {
            submitPassword("networkRow1", "12345678")
            testHooks.answerProvisioning(2)
            tryVerify(() => pageDialog("resultDialog") !== null)
            verify(findChild(pageDialog("resultDialog").contentItem, "resultText").Accessible.name.endsWith("BSSID: 24:0a:c4:5e:71:a2"))
            tryVerify(() => testHooks.storedAddress() === "192.168.1.57")
            wait(50)
            compare(testHooks.storedAddress(), "192.168.1.57")
        }

        function test_failedStartIsSaidInTheWaitingDialog() {
            testHooks.failProvisioningStart("UDP port bind failed: The bound address is already in use")
            const waiting = submitPassword("networkRow0", "12345678")
            tryCompare(findChild(waiting.contentItem, "waitingText"), "text",
                       "Provisioning failed: UDP port bind failed: The bound address is already in use\n\nPress Stop and try again.")
            mouseClick(findChild(waiting.footer, "stopButton"))
            tryVerify(() => pageDialog("waitingDialog") === null)
            compare(testHooks.unhandledErrors(), ["Unhandled error: UDP port bind failed: The bound address is already in use"])
        }
    }
}
