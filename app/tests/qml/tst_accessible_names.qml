import QtQuick
import QtQuick.Controls
import QtTest
import ZelIrrigation

// What a screen reader is told, read from the accessibility tree: each screen by its title, the
// message bar as an alert, and the card, the link and the rows by their name once.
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
        name: "AccessibleNames"
        when: windowShown

        property var frame

        function init() {
            testHooks.reset()
            testHooks.setScanAnswer('[{"SSID":"weak","SignalQuality":"10"},{"SSID":"Garden & <b>Shed</b>","SignalQuality":"90"}]')
            frame = createTemporaryObject(frameComponent, root)
            settle(1)
        }

        function settle(depth) {
            tryCompare(frame.stack, "depth", depth)
            tryCompare(frame.stack, "busy", false)
        }

        function find(name) {
            const item = findChild(frame.stack.currentItem, name)
            verify(item, name + " not found")
            return item
        }

        // Said once: the node carries the name and nothing below it says it again.
        function expectNamedOnce(item, name, role) {
            const node = testHooks.accessibleNode(item)
            compare(node.name, name)
            if (role !== undefined)
                compare(node.role, role)
            verify(!node.inner.includes(name), name + " is said again by " + JSON.stringify(node.inner))
        }

        function test_screensAreNamedByTheirTitle_data() {
            return [
                { tag: "home", route: "", title: "ZEL Irrigation Control" },
                { tag: "setup mode", route: "one", title: "Confirm Setup Mode" },
                { tag: "network list", route: "two", title: "WiFi Connection" },
                { tag: "settings", route: "settings", title: "Settings" },
                { tag: "access point", route: "ap", title: "Access Point Mode" },
            ]
        }

        function test_screensAreNamedByTheirTitle(data) {
            if (data.route !== "") {
                Navigator.push(data.route)
                settle(2)
            }
            compare(testHooks.accessibleNode(frame.stack.currentItem).name, data.title)
            compare(find("title").text, data.title)
        }

        function test_homeCardAndLinkAreSaidOnce() {
            expectNamedOnce(find("controllerCard"), "Tap here to go to your irrigation controller.", Accessible.Button)
            const link = find("siteLink")
            verify(link.text.length > 0)
            expectNamedOnce(link, link.text)
        }

        function test_networkRowsAreSaidOnce() {
            Navigator.push("two")
            settle(2)
            tryVerify(() => findChild(frame.stack.currentItem, "networkRow1") !== null)
            expectNamedOnce(find("networkRow0"), "Garden & <b>Shed</b>", Accessible.ListItem)
            expectNamedOnce(find("networkRow1"), "weak", Accessible.ListItem)
        }

        function test_messageBarIsAnAlert() {
            testHooks.storeAddress("192.168.1.2")
            Navigator.push("settings")
            settle(2)
            tryVerify(() => find("form").visible)
            verify(!find("messageBar").visible)
            mouseClick(find("submitButton"))
            tryVerify(() => find("messageBar").visible)
            const node = testHooks.accessibleNode(find("messageBar"))
            compare(node.role, Accessible.AlertMessage)
            compare(node.name, "Submitted: 192.168.1.2")
            compare(node.inner, [])
        }
    }
}
