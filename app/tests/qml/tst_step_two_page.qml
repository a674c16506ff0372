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
            tryCompare(find("networkList"), "count", 3)
            tryVerify(() => findChild(frame.stack.currentItem, "networkRow0") !== null)
            compare(findChild(find("networkRow0"), "rowLabel").text, "strong")
            compare(findChild(find("networkRow1"), "rowLabel").text, "weak")
            compare(find("networkRow0").Accessible.name, "strong")
            tryVerify(() => findChild(frame.stack.currentItem, "otherNetworkRow") !== null)
            compare(findChild(find("otherNetworkRow"), "rowLabel").text, "Other network\u2026")
            compare(find("otherNetworkRow").Accessible.name, "Other network\u2026")
            // The name is announced once, by the row, not again by its label.
            verify(findChild(find("networkRow0"), "rowLabel").Accessible.ignored)
        }

        function reopen() {
            Navigator.pop()
            tryCompare(frame.stack, "depth", 1)
            Navigator.push("two")
            tryCompare(frame.stack, "depth", 2)
            tryCompare(frame.stack, "busy", false)
        }

        // While the scan runs: a busy indicator and its sentence, no rows; then the rows.
        function test_busyWhileScanning() {
            testHooks.holdScan()
            reopen()
            const busy = find("scanBusy")
            verify(busy.visible)
            verify(find("scanBusyIndicator").running)
            compare(find("scanBusyText").text, "Looking for WiFi networks\u2026")
            compare(find("scanBusyText").textFormat, Text.PlainText)
            const told = testHooks.accessibleNode(find("scanBusyText"))
            compare(told.role, Accessible.StaticText)
            compare(told.name, "Looking for WiFi networks\u2026")
            compare(find("networkList").count, 0)
            verify(!find("scanFailure").visible)
            testHooks.answerHeldScan('[{"SSID":"late","SignalQuality":"60"}]')
            tryVerify(() => !busy.visible)
            verify(!find("scanBusyIndicator").running)
            tryCompare(find("networkList"), "count", 2)
            verify(!find("scanFailure").visible)
        }

        // A failed scan is said on the screen in the scanner's words, as an alert; the console
        // line stays; "Other network…" still works; nothing scans again by itself.
        function test_failedScanIsSaid() {
            testHooks.failScan("NetworkManager is not running, so the wireless networks cannot be listed. Start the NetworkManager service and scan again.")
            reopen()
            const failure = find("scanFailure")
            tryVerify(() => failure.visible)
            const sentence = "The WiFi networks could not be listed: NetworkManager is not running, so the wireless networks cannot be listed. Start the NetworkManager service and scan again. Go back and press Next to try again."
            compare(failure.text, sentence)
            compare(failure.textFormat, Text.PlainText)
            const told = testHooks.accessibleNode(failure)
            compare(told.role, Accessible.AlertMessage)
            compare(told.name, sentence)
            verify(!find("scanBusy").visible)
            verify(testHooks.printedLines().some((line) => line.startsWith("Error fetching networks: ")))
            tryCompare(find("networkList"), "count", 1)
            tryVerify(() => findChild(frame.stack.currentItem, "otherNetworkRow") !== null)
        }

        // Secured or open, and the signal, as icons that say what they show; the name unchanged.
        function test_rowsShowSecurityAndSignal() {
            testHooks.setScanAnswer(JSON.stringify([
                { SSID: "locked", SignalQuality: "90", SecurityEnabled: "Yes", AuthAlgorithm: "RSNA-PSK" },
                { SSID: "cafe", SignalQuality: "30", SecurityEnabled: "No", AuthAlgorithm: "802.11-Open" },
                { SSID: "vague", SignalQuality: "5" }]))
            reopen()
            tryVerify(() => findChild(frame.stack.currentItem, "networkRow1") !== null)
            const expected = [
                { name: "locked", security: "Secured network", signal: "Excellent signal", bars: 4 },
                { name: "cafe", security: "Open network", signal: "Fair signal", bars: 2 },
            ]
            for (let i = 0; i < expected.length; ++i) {
                const row = find("networkRow" + i)
                compare(findChild(row, "rowLabel").text, expected[i].name)
                compare(row.Accessible.name, expected[i].name)
                compare(row.Accessible.description, expected[i].security + ", " + expected[i].signal)
                const lock = findChild(row, "securityIcon")
                verify(lock.visible)
                compare(lock.status, Image.Ready)
                compare(lock.Accessible.role, Accessible.Graphic)
                compare(lock.Accessible.name, expected[i].security)
                const signal = findChild(row, "signalIcon")
                verify(signal.visible)
                compare(signal.status, Image.Ready)
                verify(signal.source.toString().endsWith("/signal_" + expected[i].bars + ".svg"))
                compare(signal.Accessible.role, Accessible.Graphic)
                compare(signal.Accessible.name, expected[i].signal)
            }
            verify(findChild(find("networkRow0"), "securityIcon").source.toString().endsWith("/lock.svg"))
            verify(findChild(find("networkRow1"), "securityIcon").source.toString().endsWith("/lock_open.svg"))
        }

        function test_otherNetworkAsksForTheName() {
            const popup = openPasswordDialog("otherNetworkRow")
            compare(popup.title, "Enter the network's name and password")
            const name = findChild(popup.contentItem, "nameField")
            verify(name.visible)
            compare(name.placeholderText, "Network name")
            compare(name.Accessible.name, "Network name")
            tryCompare(name, "activeFocus", true)
            // Refused in the dialog, as a listed network's password is.
            findChild(popup.contentItem, "passwordField").text = "12345678"
            mouseClick(findChild(popup.footer, "submitButton"))
            tryCompare(findChild(popup.contentItem, "passwordRefusal"), "text", "Enter the network's name.")
            mouseClick(name)
            for (const key of "<b>x</b>")
                keyClick(key)
            compare(name.text, "<b>x</b>")
            compare(findChild(popup.contentItem, "passwordRefusal").text, "")
            // Tab goes on to the password.
            keyClick(Qt.Key_Tab)
            verify(findChild(popup.contentItem, "passwordField").activeFocus)
            mouseClick(findChild(popup.footer, "submitButton"))
            tryVerify(() => pageDialog("waitingDialog") !== null, 5000, "waiting dialog opens")
            compare(testHooks.provisioningStarts(), 1)
            verify(testHooks.printedLines().indexOf("<b>x</b>") >= 0)
        }

        // A hidden network is drawn in our words and asks for its name; the field starts with
        // the network this PC is on, which the scan does not list.
        function test_hiddenNetworkLeadsToTheNameDialog() {
            testHooks.setPcNetwork("hidden")
            testHooks.setScanAnswer('[{"SSID":"","SignalQuality":"80"},{"SSID":"weak","SignalQuality":"10"}]')
            reopen()
            tryVerify(() => findChild(frame.stack.currentItem, "networkRow0") !== null)
            const row = find("networkRow0")
            compare(findChild(row, "rowLabel").text, "Hidden network")
            compare(row.Accessible.name, "Hidden network")
            const popup = openPasswordDialog("networkRow0")
            const name = findChild(popup.contentItem, "nameField")
            verify(name.visible)
            tryCompare(name, "text", "cellar")
            // With a name given, the typing starts in the password field.
            tryCompare(findChild(popup.contentItem, "passwordField"), "activeFocus", true)
            // A listed network's dialog has no name field.
            keyClick(Qt.Key_Escape)
            tryVerify(() => dialog("networkRow0", "passwordDialog") === null)
            const listed = openPasswordDialog("networkRow1")
            verify(!findChild(listed.contentItem, "nameField").visible)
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
            tryCompare(findChild(passwordDialog.contentItem, "passwordRefusal"), "text",
                       "Password length is greater than 64")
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
            // Only "Other network…".
            tryCompare(list, "count", 1)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Up)
        }

        // "Submit" checks the request: a refused one keeps the dialog open with the refusal's own
        // words under the field, announced, and the console line as before; an accepted one goes on.
        function test_submitSaysARefusalInTheDialog_data() {
            const refused = (text) => ({ refusal: text })
            return [
                { tag: "0 bytes", ssid: "strong", password: "", refusal: "Minimum length of password is 8" },
                { tag: "7 bytes", ssid: "strong", password: "1234567", refusal: "Minimum length of password is 8" },
                { tag: "8 bytes", ssid: "strong", password: "12345678", refusal: "" },
                { tag: "64 bytes", ssid: "strong", password: "p".repeat(64), refusal: "" },
                { tag: "65 bytes", ssid: "strong", password: "p".repeat(65), refusal: "Password length is greater than 64" },
                { tag: "33-byte SSID", ssid: "s".repeat(33), password: "12345678", refusal: "SSID length is greater than 32" },
                { tag: "open network", ssid: "cafe", password: "", refusal: "Minimum length of password is 8",
                  note: "The controller joins only networks with a password (8 to 64 characters)." },
            ]
        }

        function test_submitSaysARefusalInTheDialog(data) {
            testHooks.setScanAnswer(JSON.stringify([
                { SSID: data.ssid, SignalQuality: "50", SecurityEnabled: data.note ? "No" : "Yes",
                  AuthAlgorithm: data.note ? "802.11-Open" : "RSNA-PSK" }]))
            Navigator.pop()
            tryCompare(frame.stack, "depth", 1)
            Navigator.push("two")
            tryCompare(frame.stack, "busy", false)
            const passwordDialog = openPasswordDialog("networkRow0")
            const note = findChild(passwordDialog.contentItem, "openNetworkNote")
            compare(note.visible, !!data.note)
            compare(note.text, data.note || "")
            compare(note.textFormat, Text.PlainText)
            findChild(passwordDialog.contentItem, "passwordField").text = data.password
            mouseClick(findChild(passwordDialog.footer, "submitButton"))
            const refusal = findChild(passwordDialog.contentItem, "passwordRefusal")
            if (data.refusal === "") {
                tryVerify(() => pageDialog("waitingDialog") !== null, 5000, "waiting dialog opens")
                tryVerify(() => dialog("networkRow0", "passwordDialog") === null)
                compare(testHooks.unhandledErrors(), [])
                compare(testHooks.provisioningStarts(), 1)
                return
            }
            tryCompare(refusal, "text", data.refusal)
            verify(refusal.visible)
            compare(refusal.textFormat, Text.PlainText)
            compare(refusal.Accessible.role, Accessible.AlertMessage)
            verify(passwordDialog.opened)
            wait(50)
            verify(dialog("networkRow0", "passwordDialog") !== null)
            verify(pageDialog("waitingDialog") === null)
            compare(testHooks.provisioningStarts(), 0)
            compare(testHooks.unhandledErrors(), ["Unhandled error: " + data.refusal])
        }

        function test_showAndHide() {
            let passwordDialog = openPasswordDialog("networkRow0")
            const field = findChild(passwordDialog.contentItem, "passwordField")
            const toggle = findChild(passwordDialog.contentItem, "showHideButton")
            tryCompare(field, "activeFocus", true)
            for (const key of "zebu9")
                keyClick(key)
            compare(field.echoMode, TextInput.Password)
            compare(toggle.Accessible.name, "Show password")
            mouseClick(toggle)
            compare(field.echoMode, TextInput.Normal)
            compare(toggle.Accessible.name, "Hide password")
            // Nor to an input method that would learn or suggest it.
            verify(field.inputMethodHints & Qt.ImhSensitiveData)
            verify(field.inputMethodHints & Qt.ImhNoPredictiveText)
            // A click leaves the focus where the typing goes on.
            verify(field.activeFocus)
            // What the user chose to show, assistive technology may read too; and the button is
            // in the accessibility tree, below the field, under its new name.
            let told = testHooks.accessibleTexts(field)
            compare(told.name, "Password")
            compare(told.value, "zebu9")
            compare(told.text, "zebu9")
            compare(testHooks.accessibleNode(field).inner, ["Hide password"])
            // Reached with Tab, pressed with Space; hidden again, the text is masked again.
            keyClick(Qt.Key_Tab)
            verify(toggle.activeFocus)
            keyClick(Qt.Key_Space)
            compare(field.echoMode, TextInput.Password)
            told = testHooks.accessibleTexts(field)
            compare(told.value, "\u2022".repeat(5))
            for (const key in told)
                verify(!/[zebu9]/.test(told[key]), key + " gives away the password: " + told[key])
            compare(testHooks.accessibleNode(field).inner, ["Show password"])
            mouseClick(toggle)
            compare(field.echoMode, TextInput.Normal)

            mouseClick(findChild(passwordDialog.footer, "backButton"))
            tryVerify(() => dialog("networkRow0", "passwordDialog") === null)
            passwordDialog = openPasswordDialog("networkRow0")
            compare(findChild(passwordDialog.contentItem, "passwordField").echoMode, TextInput.Password)
            compare(findChild(passwordDialog.contentItem, "showHideButton").Accessible.name, "Show password")
        }

        function test_noSavedPasswordNoButton() {
            testHooks.setSavedPassword("weak", "weak-password")
            const passwordDialog = openPasswordDialog("networkRow0")
            wait(100)
            verify(!findChild(passwordDialog.contentItem, "savedPasswordButton").visible)
        }

        function test_savedPasswordFillsTheFieldAndGuardsAgainstTypos() {
            const saved = "Sv8-saved-key"
            testHooks.setSavedPassword("strong", saved)
            const passwordDialog = openPasswordDialog("networkRow0")
            const field = findChild(passwordDialog.contentItem, "passwordField")
            const button = findChild(passwordDialog.contentItem, "savedPasswordButton")
            const typo = findChild(passwordDialog.contentItem, "typoWarning")
            tryVerify(() => button.visible, 5000, "the saved-password button shows")
            compare(button.text, "Use this PC's saved password")
            verify(!typo.visible)

            tryCompare(field, "activeFocus", true)
            for (const key of "Sv8-saved-kex")
                keyClick(key)
            tryVerify(() => typo.visible)
            compare(typo.Accessible.name, "This is not the password this PC uses for strong.")
            compare(typo.text, "This is not the password this PC uses for \u2068strong\u2069.")
            compare(typo.textFormat, Text.PlainText)
            // Mended: the sentence goes; a further change brings it back.
            keyClick(Qt.Key_Backspace)
            keyClick("y")
            compare(field.text, saved)
            verify(!typo.visible)
            keyClick(Qt.Key_Backspace)
            verify(typo.visible)
            for (let i = 0; i < 12; ++i)
                keyClick(Qt.Key_Backspace)
            compare(field.text, "")
            verify(!typo.visible)

            mouseClick(button)
            compare(field.text, saved)
            compare(field.echoMode, TextInput.Password)
            verify(!typo.visible)
            verify(findChild(passwordDialog.footer, "submitButton").activeFocus)
            for (const key in testHooks.accessibleTexts(field))
                verify(testHooks.accessibleTexts(field)[key].indexOf("saved") < 0)

            // Gone with the dialog: reopened, it is asked for again.
            mouseClick(findChild(passwordDialog.footer, "backButton"))
            tryVerify(() => dialog("networkRow0", "passwordDialog") === null)
            verify(!button.visible)
            const reopened = openPasswordDialog("networkRow0")
            tryVerify(() => findChild(reopened.contentItem, "savedPasswordButton").visible)

            mouseClick(findChild(reopened.footer, "submitButton"))
            tryVerify(() => pageDialog("waitingDialog") !== null, 5000, "waiting dialog opens")
            for (const line of testHooks.printedLines())
                verify(line.indexOf("Sv8") < 0 && line.indexOf("saved-ke") < 0, "printed: " + line)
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

        // "OK" holds the focus as the result dialog opens, so a key presses it; the home screen
        // it pushes shows no back button, and neither Escape nor Alt+Left goes back into the
        // finished setup.
        function test_resultDialogOkTakesTheKeysAndHomeStays_data() {
            return [{tag: "Return", key: Qt.Key_Return}, {tag: "Enter", key: Qt.Key_Enter},
                    {tag: "Space", key: Qt.Key_Space}]
        }

        function test_resultDialogOkTakesTheKeysAndHomeStays(data) {
            submitPassword("networkRow0", "12345678")
            testHooks.answerProvisioning(1)
            tryVerify(() => pageDialog("resultDialog") !== null && pageDialog("resultDialog").opened)
            const ok = findChild(pageDialog("resultDialog").footer, "okButton")
            tryVerify(() => ok.activeFocus, 5000, "OK has the focus")
            keyClick(data.key)
            tryCompare(frame.stack, "depth", 3)
            tryCompare(frame.stack, "busy", false)
            compare(find("settingsButton").Accessible.name, "Settings")
            // The covered dialog has gone from the overlay: the keys reach the window's shortcuts.
            const covered = findChild(frame.stack.get(1), "resultDialog")
            tryVerify(() => !covered.visible && !frame.Overlay.overlay.visible)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Left, Qt.AltModifier)
            wait(100)
            compare(frame.stack.depth, 3)
            verify(!covered.visible)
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
