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
        name: "HomePage"
        when: windowShown

        property var frame

        function init() {
            testHooks.reset()
            frame = createTemporaryObject(frameComponent, root)
            tryCompare(frame.stack, "depth", 1)
            waitForRendering(frame)
        }

        function find(name) {
            const item = findChild(frame.stack.currentItem, name)
            verify(item, name + " not found")
            return item
        }

        function test_opensOnHomeWithSettingsButton() {
            compare(find("title").text, "ZEL Irrigation Control")
            verify(findChild(frame.stack.currentItem, "settingsButton"))
            verify(!findChild(frame.stack.currentItem, "backButton"))
        }

        function test_buttonsPushTheirRoutes_data() {
            return [
                { tag: "settings", button: "settingsButton", title: "Settings" },
                { tag: "ap", button: "apModeButton", title: "Access Point Mode" },
                { tag: "configure", button: "configureButton", title: "Confirm Setup Mode" },
            ]
        }

        function test_buttonsPushTheirRoutes(data) {
            mouseClick(find(data.button))
            tryCompare(frame.stack, "depth", 2)
            tryCompare(frame.stack, "busy", false)
            compare(find("title").text, data.title)
            mouseClick(find("backButton"))
            tryCompare(frame.stack, "depth", 1)
        }

        function test_setupModeLeadsToTheNetworkList() {
            mouseClick(find("configureButton"))
            tryCompare(frame.stack, "busy", false)
            verify(find("instructions").text.startsWith("Make sure your irrigation controller"))
            mouseClick(find("nextButton"))
            tryCompare(frame.stack, "depth", 3)
            tryCompare(frame.stack, "busy", false)
            compare(find("title").text, "WiFi Connection")
        }

        function test_secondHomeShowsNoBackButton() {
            mouseClick(find("configureButton"))
            tryCompare(frame.stack, "busy", false)
            Navigator.push("home")
            tryCompare(frame.stack, "depth", 3)
            tryCompare(frame.stack, "busy", false)
            verify(findChild(frame.stack.currentItem, "settingsButton"))
            verify(!findChild(frame.stack.currentItem, "backButton"))
        }

        function test_unknownRouteLeavesTheStack() {
            Navigator.push("Home")
            compare(frame.stack.depth, 1)
            compare(testHooks.unhandledErrors(), ["Unhandled error: Error: This route does not exist"])
        }

        // Nothing below the card without an address or before the first frame; then the
        // status as plain text, reachable with Tab between the card and "Check again".
        function test_statusBelowTheCard() {
            testHooks.showFirstFrame()
            wait(100)
            compare(findChild(frame.stack.currentItem, "statusSection"), null)

            // The first start's line instead, gone once an address is stored.
            const firstStart = find("firstStartText")
            tryVerify(() => firstStart.visible)
            compare(firstStart.text, "No controller yet: press Configure to set one up, or type its address in Settings.")
            compare(firstStart.textFormat, Text.PlainText)

            testHooks.storeAddress("192.168.1.60")
            mouseClick(find("settingsButton"))
            tryCompare(frame.stack, "depth", 2)
            tryCompare(frame.stack, "busy", false)
            mouseClick(find("backButton"))
            tryCompare(frame.stack, "depth", 1)
            tryVerify(() => findChild(frame.stack.currentItem, "statusText") !== null, 5000)
            const status = find("statusText")
            tryCompare(status, "text", "No answer from the controller at \u2068192.168.1.60\u2069.")
            compare(status.textFormat, Text.PlainText)
            compare(find("statusBox").Accessible.name, "No answer from the controller at 192.168.1.60.")
            verify(!firstStart.visible)

            find("controllerCard").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            compare(root.Window.activeFocusItem.objectName, "statusBox")
            keyClick(Qt.Key_Tab)
            compare(root.Window.activeFocusItem.objectName, "checkAgainButton")
        }

        // What the user reads along the way back to a moved controller: the drawn result and
        // the message bar, not only the state behind them.
        function test_findFromHomeShowsTheFoundAddressAndTheSubmittedMessage() {
            testHooks.storeAddress("192.168.1.60")
            testHooks.storeBssid("24:0a:c4:5e:71:a2")
            testHooks.placeController("192.168.1.137")
            testHooks.showFirstFrame()
            tryVerify(() => findChild(frame.stack.currentItem, "homeFindButton") !== null
                      && find("homeFindButton").visible, 5000)
            mouseClick(find("homeFindButton"))
            tryVerify(() => find("searchResultText").visible, 5000)
            const result = find("searchResultText")
            compare(result.text, "Controller found at \u2068192.168.1.137\u2069")
            compare(result.textFormat, Text.PlainText)
            compare(result.Accessible.name, "Controller found at 192.168.1.137")

            mouseClick(find("useFoundAddressButton"))
            tryVerify(() => find("homeMessageBar").visible, 5000)
            compare(find("homeMessageText").text, "Submitted: \u2068192.168.1.137\u2069")
            compare(find("homeMessageText").Accessible.name, "Submitted: 192.168.1.137")
            compare(testHooks.storedAddress(), "192.168.1.137")
            tryCompare(find("statusText"), "text",
                       "Controller answers at \u2068192.168.1.137\u2069")
        }

        // The store's notice is made only when there is one: shown then, as plain text, and gone
        // once the user moves on; the message bar waits for a message.
        function test_startNoticeComesAndGoes() {
            compare(findChild(frame.stack.currentItem, "startNoticeBox"), null)
            compare(findChild(frame.stack.currentItem, "homeMessageText"), null)
            testHooks.setStartNotice("The settings file was damaged; it was kept as "
                                     + "/d/<b>x</b>.ini and a new one was started.")
            testHooks.showFirstFrame()
            tryVerify(() => findChild(frame.stack.currentItem, "startNoticeBox") !== null, 5000)
            const box = find("startNoticeBox")
            verify(box.visible)
            verify(box.height > find("startNoticeText").implicitHeight)
            compare(find("startNoticeText").textFormat, Text.PlainText)
            verify(find("startNoticeText").text.indexOf("<b>x</b>") >= 0)

            const home = frame.stack.currentItem
            mouseClick(find("settingsButton"))
            tryCompare(frame.stack, "depth", 2)
            tryCompare(frame.stack, "busy", false)
            compare(findChild(home, "startNoticeBox"), null)

            verify(!findChild(home, "homeMessageBar").visible)
            compare(findChild(home, "homeMessageText"), null)
        }

        function test_cardOpensTheController() {
            mouseClick(find("controllerCard"))
            tryVerify(() => testHooks.openedUrls().length === 1)
            compare(testHooks.openedUrls(), ["http://0/"])
        }
    }
}
