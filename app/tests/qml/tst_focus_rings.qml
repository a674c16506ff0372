import QtQuick
import QtQuick.Controls.Material
import QtTest
import ZelIrrigation

// Every screen and dialog walked with Tab: each control the focus lands on shows the shared focus
// ring, drawn, opaque and in its colour. Text fields show their focus with their own line.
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
        name: "FocusRings"
        when: windowShown

        property var frame
        readonly property color ringColor: Material.color(Material.Blue, Material.Shade900)

        function init() {
            testHooks.reset()
            testHooks.setScanAnswer('[{"SSID":"weak","SignalQuality":"10"},{"SSID":"strong","SignalQuality":"90"}]')
        }

        function start() {
            frame = createTemporaryObject(frameComponent, root)
            settle(1)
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

        function pageDialog(name) {
            const popup = findChild(frame.stack.currentItem, name)
            return popup && popup.visible && popup.opened ? popup : null
        }

        function rowDialog(name) {
            const row = findChild(frame.stack.currentItem, "networkRow0")
            const popup = row ? findChild(row, name) : null
            return popup && popup.visible && popup.opened ? popup : null
        }

        function push(route) {
            Navigator.push(route)
            settle(2)
        }

        // The password dialog of the first row, opened from the keyboard.
        function openPasswordDialog() {
            push("two")
            expectFocus("networkRow0")
            keyClick(Qt.Key_Space)
            tryVerify(() => rowDialog("passwordDialog") !== null, 5000, "password dialog opens")
            expectFocus("passwordField")
        }

        function submitPassword() {
            openPasswordDialog()
            for (const c of "garden-hose")
                keyClick(c)
            for (let i = 0; i < 6 && focused().objectName !== "submitButton"; ++i)
                keyClick(Qt.Key_Tab)
            expectFocus("submitButton")
            keyClick(Qt.Key_Space)
            tryVerify(() => pageDialog("waitingDialog") !== null, 5000, "waiting dialog opens")
        }

        function checkRing(item) {
            const name = item.objectName
            const ring = findChild(item, "focusRing")
            verify(ring, name + " has the focus ring")
            verify(ring.visible, name + ": the ring shows")
            compare(ring.opacity, 1, name + ": the ring is opaque")
            verify(Math.min(ring.width, ring.height) >= Math.min(item.width, item.height) / 2,
                   name + ": the ring goes round it (" + ring.width + "x" + ring.height + " for "
                   + item.width + "x" + item.height + ")")
            verify(ring.border.width >= 2, name + ": the ring is 2 px wide")
            let onTitleBar = false
            for (let p = item.parent; p; p = p.parent)
                onTitleBar = onTitleBar || p === frame.stack.currentItem.header
            const expected = onTitleBar ? Qt.color("white") : ringColor
            verify(Qt.colorEqual(ring.border.color, expected), name + ": ring colour " + ring.border.color)
        }

        function test_everyFocusedControlShowsTheRing_data() {
            return [
                { tag: "home", depth: 1, prepare: () => {},
                  stops: ["controllerCard", "apModeButton", "configureButton", "settingsButton", "siteLink"] },
                { tag: "setup mode", depth: 2, prepare: () => push("one"),
                  stops: ["nextButton", "backButton"] },
                { tag: "network list", depth: 2, prepare: () => push("two"),
                  stops: ["networkRow0", "backButton"] },
                { tag: "network list with a notice", depth: 2,
                  prepare: () => { testHooks.setPcNetwork("5 GHz"); push("two") },
                  stops: ["networkRow0", "backButton", "networkNotice"] },
                { tag: "password dialog", depth: 2, prepare: openPasswordDialog,
                  stops: ["passwordField", "showHideButton", "backButton", "submitButton"] },
                { tag: "waiting dialog", depth: 2, prepare: submitPassword, stops: ["stopButton"] },
                { tag: "result dialog", depth: 2,
                  prepare: () => { submitPassword(); testHooks.answerProvisioning(1);
                                   tryVerify(() => pageDialog("resultDialog") !== null) },
                  stops: ["okButton"] },
                { tag: "settings", depth: 2,
                  prepare: () => { testHooks.storeAddress("192.168.1.2");
                                   testHooks.storeBssid("24:0a:c4:5e:71:a2"); push("settings") },
                  stops: ["addressField", "submitButton", "findButton", "backButton"] },
                { tag: "access point", depth: 2, prepare: () => push("ap"),
                  stops: ["connectButton", "goToControllerButton", "backButton"] },
            ]
        }

        function test_everyFocusedControlShowsTheRing(data) {
            start()
            data.prepare()
            const met = []
            for (let i = 0; i < 16 && !data.stops.every(name => met.includes(name)); ++i) {
                keyClick(Qt.Key_Tab)
                const item = focused()
                verify(item, "Tab leaves the focus somewhere")
                met.push(item.objectName)
                if (item.objectName !== "passwordField" && item.objectName !== "addressField")
                    checkRing(item)
            }
            for (const name of data.stops)
                verify(met.includes(name), name + " is reached with Tab (met: " + met.join(", ") + ")")
            compare(frame.stack.depth, data.depth)
        }

        // The ring means the keyboard: the app starts with it on the card, hovering shows the
        // style's tint only, and a screen reached by a click starts without it.
        function test_ringOnlyForKeyboardFocus() {
            start()
            const card = expectFocus("controllerCard")
            verify(findChild(card, "focusRing").visible, "the focus the app starts with shows")
            const configure = findChild(frame.stack.currentItem, "configureButton")
            configure.hoverEnabled = true
            mouseMove(configure, configure.width / 2, configure.height / 2)
            tryVerify(() => configure.hovered)
            verify(!findChild(configure, "focusRing").visible, "no ring on hover")
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            expectFocus("configureButton")
            verify(findChild(configure, "focusRing").visible)
            mouseClick(findChild(frame.stack.currentItem, "apModeButton"))
            settle(2)
            const connect = expectFocus("connectButton")
            verify(!findChild(connect, "focusRing").visible, "no ring after a click")
        }
    }
}
