import QtQuick
import QtQuick.Controls
import QtTest
import ZelIrrigation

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
        name: "ApAndSettings"
        when: windowShown

        property var frame

        function init() {
            testHooks.reset()
            frame = createTemporaryObject(frameComponent, root)
            tryCompare(frame.stack, "depth", 1)
        }

        function open(route) {
            Navigator.push(route)
            tryCompare(frame.stack, "depth", 2)
            tryCompare(frame.stack, "busy", false)
        }

        function find(name) {
            const item = findChild(frame.stack.currentItem, name)
            verify(item, name + " not found")
            return item
        }

        function test_apShowsItsInstructionsAndButtons() {
            open("ap")
            compare(find("title").text, "Access Point Mode")
            const instructions = find("instructions")
            compare(instructions.text.length, 544)
            verify(instructions.text.startsWith("1. Make sure your irrigation controller is powered on.\n\n2. "))
            const connect = find("connectButton")
            const goTo = find("goToControllerButton")
            compare(connect.text, "Connect")
            compare(goTo.text, "Go to Controller")
            compare(connect.font.capitalization, Font.MixedCase)
            verify(connect.x + connect.width < goTo.x)
        }

        function test_apButtonsCallTheirState() {
            open("ap")
            mouseClick(find("connectButton"))
            tryVerify(() => testHooks.launchedCommands().length === 1)
            compare(testHooks.launchedCommands(), ["explorer.exe ms-availablenetworks:"])
            mouseClick(find("goToControllerButton"))
            tryVerify(() => testHooks.openedUrls().length === 1)
            compare(testHooks.openedUrls(), ["http://192.168.1.2/#"])
            mouseClick(find("backButton"))
            tryCompare(frame.stack, "depth", 1)
        }

        function test_apOffersJoinOnlyWhereThePcCanJoin() {
            open("ap")
            verify(!find("joinArea").visible)
        }

        function test_apJoinsAndComesBack() {
            testHooks.offerApJoin()
            open("ap")
            const join = find("joinButton")
            verify(join.visible)
            compare(join.text, "Join it for me")
            compare(join.Accessible.name, "Join it for me")
            verify(join.y + join.height <= find("connectButton").y)
            mouseClick(join)
            const back = find("backToMyNetworkButton")
            tryVerify(() => back.visible)
            compare(back.Accessible.name, "Back to my network")
            verify(!join.visible)
            tryVerify(() => find("joinSentence").text.startsWith("This PC is on ZEL_RM318_Temp."))
            compare(find("joinSentence").textFormat, Text.PlainText)
            tryVerify(() => testHooks.openedUrls().length === 1)
            compare(testHooks.openedUrls(), ["http://192.168.1.2/#"])
            mouseClick(back)
            tryVerify(() => join.visible)
            tryVerify(() => find("joinSentence").spokenText.startsWith("This PC is back on Home."))
            compare(find("joinSentence").text.indexOf("\u2068Home\u2069"), 19)
            tryVerify(() => testHooks.networkActionCalls().indexOf("hand back conn0 dev0") >= 0)
        }

        // Pressed from the keyboard, the button that takes the other's place takes the focus too.
        function test_apJoinKeepsTheKeyboardFocus() {
            testHooks.offerApJoin()
            open("ap")
            const join = find("joinButton")
            const back = find("backToMyNetworkButton")
            join.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            tryVerify(() => back.visible && back.activeFocus)
            verify(back.visualFocus)
            tryVerify(() => find("joinSentence").spokenText.startsWith("This PC is on"))
            keyClick(Qt.Key_Return)
            tryVerify(() => join.visible && join.enabled && join.activeFocus)
        }

        function test_settingsShowsOnlyTheIndicatorWhileReading() {
            testHooks.storeAddress("192.168.1.2")
            testHooks.holdPreferences()
            open("settings")
            verify(find("readingIndicator").visible)
            verify(!find("form").visible)
            verify(!find("backButton").visible)
            testHooks.releasePreferences()
            tryVerify(() => find("form").visible)
            verify(!find("readingIndicator").visible)
            verify(find("backButton").visible)
            compare(find("title").text, "Settings")
            compare(find("addressField").text, "192.168.1.2")
        }

        function test_settingsSubmitsTheTypedText() {
            testHooks.storeAddress("192.168.1.2")
            open("settings")
            tryVerify(() => find("form").visible)
            const submit = find("submitButton")
            compare(submit.text, "Submit")
            compare(submit.font.capitalization, Font.MixedCase)
            verify(!find("messageBar").visible)

            const field = find("addressField")
            mouseClick(field)
            field.selectAll()
            for (const c of " 10.0.0.7")
                keyClick(c)
            keyClick(Qt.Key_Return)
            compare(testHooks.storedAddress(), "192.168.1.2")

            mouseClick(submit)
            tryVerify(() => find("messageBar").visible)
            compare(find("messageText").Accessible.name, "Submitted:  10.0.0.7")
            compare(find("messageText").text, "Submitted: \u2068 10.0.0.7\u2069")
            compare(testHooks.storedAddress(), " 10.0.0.7")
            compare(field.text, " 10.0.0.7")
            compare(testHooks.unhandledErrors(), [])
        }

        function test_findControllerOnlyWithAStoredBssid() {
            testHooks.storeAddress("192.168.1.2")
            open("settings")
            tryVerify(() => find("form").visible)
            verify(!find("findSection").visible)
        }

        function test_findControllerPutsTheAddressInTheField() {
            testHooks.storeAddress("192.168.1.2")
            testHooks.storeBssid("24:0a:c4:5e:71:a2")
            testHooks.placeController("192.168.1.137")
            open("settings")
            tryVerify(() => find("findSection").visible)
            compare(find("bssidLabel").text, "Controller BSSID: 24:0a:c4:5e:71:a2")
            const findButton = find("findButton")
            compare(findButton.text, "Find controller")
            mouseClick(findButton)
            tryCompare(find("addressField"), "text", "192.168.1.137")
            tryVerify(() => find("messageBar").visible)
            compare(find("messageText").Accessible.name, "Found at 192.168.1.137")
            verify(!find("searchProgressBar").visible)
            compare(testHooks.storedAddress(), "192.168.1.2")
        }

        // "Use this address" in the found message stores it, as Submit does.
        function test_foundMessageStoresWithUseThisAddress() {
            testHooks.storeAddress("192.168.1.2")
            testHooks.storeBssid("24:0a:c4:5e:71:a2")
            testHooks.placeController("192.168.1.137")
            open("settings")
            tryVerify(() => find("findSection").visible)
            mouseClick(find("findButton"))
            const use = find("useFoundAddressButton")
            tryVerify(() => use.visible)
            compare(use.text, "Use this address")
            mouseClick(use)
            tryCompare(find("messageText").Accessible, "name", "Submitted: 192.168.1.137")
            verify(!use.visible)
            compare(testHooks.storedAddress(), "192.168.1.137")
        }

        // The hint under the field and "Use <host>", which only changes the field.
        function test_hintAndSuggestion() {
            testHooks.storeAddress("http://192.168.1.57/")
            open("settings")
            tryVerify(() => find("form").visible)
            const hint = find("addressHint")
            const use = find("suggestionButton")
            verify(hint.visible)
            compare(hint.textFormat, Text.PlainText)
            compare(hint.Accessible.name, "Not an IPv4 address or host name: the card would open http://http://192.168.1.57//")
            compare(hint.text, "Not an IPv4 address or host name: the card would open http://\u2068http://192.168.1.57/\u2069/")
            verify(use.visible)
            compare(use.text, "Use 192.168.1.57")
            mouseClick(use)
            compare(find("addressField").text, "192.168.1.57")
            verify(find("addressField").activeFocus)
            verify(!hint.visible)
            verify(!use.visible)
            compare(testHooks.storedAddress(), "http://192.168.1.57/")
        }

        // Dictation software and screen readers set the text without key events.
        function test_settingsTakesTextSetWithoutKeys() {
            testHooks.storeAddress("192.168.1.2")
            open("settings")
            tryVerify(() => find("form").visible)
            find("addressField").text = "10.0.0.9"
            mouseClick(find("submitButton"))
            tryVerify(() => testHooks.storedAddress() === "10.0.0.9")
        }
    }
}
