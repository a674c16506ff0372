import QtQuick
import QtQuick.Controls
import QtTest
import ZelIrrigation

// The main road walked with key events only. Only a refused password (under 8 characters) is
// submitted: an accepted one would start a real broadcast.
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
        name: "Keyboard"
        when: windowShown

        property var frame

        function init() {
            testHooks.reset()
            testHooks.setScanAnswer('[{"SSID":"weak","SignalQuality":"10"},{"SSID":"strong","SignalQuality":"90"}]')
            frame = createTemporaryObject(frameComponent, root)
            settle(1)
            waitForRendering(frame)
        }

        function cleanup() {
            root.width = 420
            root.height = 760
        }

        function settle(depth) {
            tryCompare(frame.stack, "depth", depth)
            tryCompare(frame.stack, "busy", false)
        }

        function focused() {
            return root.Window.activeFocusItem
        }

        function expectFocus(name) {
            tryVerify(() => focused() && focused().objectName === name, 5000, "focus on " + name)
            return focused()
        }

        // Presses Tab (or Shift+Tab) once; every control met must have a name for assistive
        // technology (its own or its text) and show that it has the focus.
        function tab(backwards) {
            keyClick(Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier)
            const item = focused()
            verify(item, "Tab leaves the focus somewhere")
            if (item.objectName !== "passwordField" && item.objectName !== "addressField")
                verify(item.visualFocus, item.objectName + " shows its focus")
            verify(item.Accessible.name !== "" || item.text !== "", item.objectName + " has a name")
            return item
        }

        function tabTo(name, backwards) {
            for (let i = 0; i < 12; ++i) {
                if (tab(backwards).objectName === name)
                    return focused()
            }
            fail(name + " is not reached with Tab")
        }

        function dialog(row, name) {
            const popup = findChild(findChild(frame.stack.currentItem, row), name)
            return popup && popup.visible ? popup : null
        }

        function test_homeControlsAreAllReachable() {
            expectFocus("controllerCard")
            const order = []
            for (let i = 0; i < 5; ++i)
                order.push(tab().objectName)
            compare(order, ["apModeButton", "configureButton", "settingsButton", "siteLink", "controllerCard"])
            tabTo("siteLink", true)
            keyClick(Qt.Key_Return)
            tabTo("controllerCard")
            keyClick(Qt.Key_Space)
            tryVerify(() => testHooks.openedUrls().length === 2)
            verify(testHooks.openedUrls()[0].startsWith("https://"))
            compare(testHooks.openedUrls()[1], "http://0/")
            compare(frame.stack.depth, 1)
        }

        function test_guidedSetupRoad() {
            tabTo("configureButton")
            keyClick(Qt.Key_Space)
            settle(2)
            verify(expectFocus("nextButton").visualFocus)
            keyClick(Qt.Key_Return)
            settle(3)
            expectFocus("networkRow0")
            compare(focused().Accessible.name, "strong")
            keyClick(Qt.Key_Down)
            verify(expectFocus("networkRow1").visualFocus)
            keyClick(Qt.Key_Up)
            expectFocus("networkRow0")

            keyClick(Qt.Key_Space)
            tryVerify(() => dialog("networkRow0", "passwordDialog") && dialog("networkRow0", "passwordDialog").opened)
            expectFocus("passwordField")
            for (const c of "abc")
                keyClick(c)
            keyClick(Qt.Key_Escape)
            tryVerify(() => dialog("networkRow0", "passwordDialog") === null, 5000, "Escape closes")
            expectFocus("networkRow0")

            keyClick(Qt.Key_Return)
            tryVerify(() => dialog("networkRow0", "passwordDialog") && dialog("networkRow0", "passwordDialog").opened)
            compare(expectFocus("passwordField").text, "abc")
            for (const c of "defg")
                keyClick(c)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            verify(dialog("networkRow0", "passwordDialog").opened)
            compare(testHooks.unhandledErrors(), [])

            tabTo("submitButton")
            keyClick(Qt.Key_Space)
            // Refused: the dialog stays and says why.
            tryCompare(findChild(dialog("networkRow0", "passwordDialog").contentItem, "passwordRefusal"),
                       "text", "Minimum length of password is 8")
            verify(!findChild(frame.stack.currentItem, "waitingDialog").visible)
            compare(testHooks.unhandledErrors(), ["Unhandled error: Minimum length of password is 8"])
            keyClick(Qt.Key_Escape)
            tryVerify(() => dialog("networkRow0", "passwordDialog") === null, 5000, "Escape closes")

            expectFocus("networkRow0")
            tabTo("backButton", true)
            keyClick(Qt.Key_Space)
            settle(2)
            expectFocus("nextButton")
            tabTo("backButton")
            keyClick(Qt.Key_Return)
            settle(1)
            expectFocus("configureButton")
        }

        function test_settingsFieldAndSubmit() {
            testHooks.storeAddress("192.168.1.2")
            tabTo("settingsButton")
            keyClick(Qt.Key_Return)
            settle(2)
            const field = expectFocus("addressField")
            compare(field.text, "192.168.1.2")
            keyClick(Qt.Key_Backspace)
            keyClick("7")
            keyClick(Qt.Key_Return)
            compare(testHooks.storedAddress(), "192.168.1.2")
            tabTo("submitButton")
            keyClick(Qt.Key_Space)
            tryVerify(() => findChild(frame.stack.currentItem, "messageBar").visible)
            compare(testHooks.storedAddress(), "192.168.1.7")
        }

        function test_accessPointButtons() {
            tabTo("apModeButton")
            keyClick(Qt.Key_Space)
            settle(2)
            expectFocus("connectButton")
            keyClick(Qt.Key_Space)
            tryVerify(() => testHooks.launchedCommands().length === 1)
            tabTo("goToControllerButton")
            keyClick(Qt.Key_Enter)
            tryVerify(() => testHooks.openedUrls().length === 1)
            compare(testHooks.openedUrls(), ["http://192.168.1.2/#"])
        }

        // At the window's minimum size the instructions show whole; smaller, they scroll with the keys.
        function test_instructionsAtTheMinimumSize_data() {
            return [
                { tag: "setup mode", route: "one", button: "nextButton" },
                { tag: "access point", route: "ap", button: "connectButton" },
            ]
        }

        function test_instructionsAtTheMinimumSize(data) {
            root.width = 360
            root.height = 600
            Navigator.push(data.route)
            settle(2)
            const scroller = findChild(frame.stack.currentItem, "instructionsScroller")
            verify(scroller.contentHeight <= scroller.height, "instructions fit at 360x600")
            root.height = 400
            tryVerify(() => scroller.contentHeight > scroller.height)
            expectFocus(data.button)
            keyClick(Qt.Key_Down)
            tryVerify(() => scroller.contentY > 0, 5000, "Down scrolls")
            keyClick(Qt.Key_Up)
            tryCompare(scroller, "contentY", 0)
        }
    }
}
