import QtQuick
import QtQuick.Controls
import QtTest
import ZelIrrigation

// The PC's own network on the network list: a notice only when something is wrong, the password
// dialog's warning for another network, and the wait that explains itself.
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
        name: "PcNetwork"
        when: windowShown

        property var frame

        function open(state) {
            testHooks.reset()
            testHooks.setPcNetwork(state)
            testHooks.setScanAnswer('[{"SSID":"strong","SignalQuality":"90"},{"SSID":"neighbour","SignalQuality":"40"}]')
            frame = createTemporaryObject(frameComponent, root)
            tryCompare(frame.stack, "depth", 1)
            Navigator.push("two")
            tryCompare(frame.stack, "depth", 2)
            tryCompare(frame.stack, "busy", false)
            tryVerify(() => testHooks.pcNetworkReads() === 1)
            tryVerify(() => findChild(frame.stack.currentItem, "networkRow1") !== null)
        }

        function find(name) {
            const item = findChild(frame.stack.currentItem, name)
            verify(item, name + " not found")
            return item
        }

        function openPasswordDialog(row) {
            mouseClick(find(row))
            const popup = findChild(find(row), "passwordDialog")
            tryVerify(() => popup.opened)
            return popup
        }

        // Offered in the 5 GHz notice, named for screen readers; the notice then says where the
        // PC is; Back hands it back.
        function test_useTwoPointFourGHz() {
            testHooks.reset()
            testHooks.offerBandMove()
            testHooks.setPcNetwork("5 GHz")
            testHooks.setScanAnswer('[{"SSID":"strong","SignalQuality":"90"}]')
            frame = createTemporaryObject(frameComponent, root)
            tryCompare(frame.stack, "depth", 1)
            Navigator.push("two")
            tryCompare(frame.stack, "busy", false)
            const button = find("bandMoveButton")
            tryVerify(() => button.visible, 5000, "the 2.4 GHz button shows")
            compare(button.text, "Use 2.4 GHz for the setup")
            compare(testHooks.accessibleNode(button).name, "Use 2.4 GHz for the setup")
            compare(testHooks.accessibleNode(button).role, Accessible.Button)
            find("networkNotice").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(button.activeFocus, "reached with Tab")
            keyClick(Qt.Key_Space)
            tryVerify(() => find("networkNotice").Accessible.name.indexOf("This PC now uses strong on 2.4 GHz.") === 0)
            verify(!button.visible)
            compare(testHooks.networkActionCalls(), ["read", "move conn0 dev0 two"])
            Navigator.pop()
            tryVerify(() => testHooks.networkActionCalls().length === 3)
            compare(testHooks.networkActionCalls()[2], "hand back conn0 dev0")
        }

        function test_noNoticeWhenAllIsWell_data() {
            // Nothing known: not even another network is claimed.
            return [{tag: "all well", state: "all well", row: "networkRow0"},
                    {tag: "nothing known", state: "unknown", row: "networkRow1"}]
        }
        function test_noNoticeWhenAllIsWell(data) {
            open(data.state)
            wait(50)
            verify(!find("networkNotice").visible)
            const popup = openPasswordDialog(data.row)
            verify(!findChild(popup.contentItem, "passwordDialogWarning").visible)
        }

        function test_noticeAboveTheListReachableByTab() {
            open("5 GHz")
            const notice = find("networkNotice")
            tryVerify(() => notice.visible)
            verify(notice.y < find("networkList").y)
            verify(notice.Accessible.name.indexOf("5 GHz") >= 0)
            verify(notice.Accessible.name.indexOf("enp3s0") >= 0)
            // Tab from the list's row leads to the notice and back.
            find("networkRow0").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Backtab)
            tryVerify(() => notice.activeFocus)
        }

        function test_warningOnlyForAnotherNetwork() {
            open("all well")
            let popup = openPasswordDialog("networkRow1")
            const warning = findChild(popup.contentItem, "passwordDialogWarning")
            tryVerify(() => warning.visible)
            compare(warning.textFormat, Text.PlainText)
            verify(warning.text.indexOf("another network") >= 0)
            mouseClick(findChild(popup.footer, "backButton"))
            tryVerify(() => !popup.visible)

            popup = openPasswordDialog("networkRow0")
            verify(!findChild(popup.contentItem, "passwordDialogWarning").visible)
        }

        function test_waitExplainsItselfAfter45Seconds() {
            open("5 GHz")
            const popup = openPasswordDialog("networkRow0")
            findChild(popup.contentItem, "passwordField").text = "12345678"
            mouseClick(findChild(popup.footer, "submitButton"))
            const waiting = findChild(frame.stack.currentItem, "waitingDialog")
            tryVerify(() => waiting.opened)
            const help = findChild(waiting.contentItem, "waitingHelp")
            verify(!help.visible)
            testHooks.advanceClock(45)
            tryVerify(() => help.visible)
            compare(findChild(waiting.contentItem, "waitingText").text, "Provisioning started. Please wait...")
            verify(help.text.indexOf("5 GHz") >= 0)
            compare(help.Accessible.name, help.text)
            mouseClick(findChild(waiting.footer, "stopButton"))
            tryVerify(() => !waiting.visible)
        }

        // On a short window the heading and the notice scroll away with the rows, and the row
        // that takes the focus is brought into sight.
        function test_noticeScrollsWithTheListInAShortWindow() {
            const window = root.Window.window
            const height = window.height
            window.height = root.height = 300
            try {
                open("5 GHz")
                const scroller = find("bodyScroller")
                tryVerify(() => find("networkNotice").visible && scroller.contentHeight > scroller.height,
                          5000, "the page scrolls")
                for (const name of ["heading", "networkNotice", "networkList"])
                    verify(scroller.contentItem.mapFromItem(find(name), 0, 0).y >= 0, name + " scrolls")
                const last = find("otherNetworkRow")
                last.forceActiveFocus(Qt.TabFocusReason)
                tryVerify(() => scroller.contentY > 0, 5000, "scrolled to the focused row")
                const place = last.mapToItem(scroller, 0, 0)
                verify(place.y >= 0 && place.y + last.height <= scroller.height, "the row is in sight")
            } finally {
                window.height = root.height = height
            }
        }

        // On a short window the explained wait scrolls between its title and "Stop", which
        // stays in sight; nothing of the dialog leaves the window.
        function test_tallDialogStaysInAShortWindow() {
            const window = root.Window.window
            const height = window.height
            window.height = root.height = 300
            try {
                open("5 GHz")
                const popup = openPasswordDialog("networkRow0")
                findChild(popup.contentItem, "passwordField").text = "12345678"
                mouseClick(findChild(popup.footer, "submitButton"))
                const waiting = findChild(frame.stack.currentItem, "waitingDialog")
                tryVerify(() => waiting.opened)
                testHooks.advanceClock(45)
                tryVerify(() => findChild(waiting.contentItem, "waitingHelp").visible)
                verify(waiting.y >= 0 && waiting.y + waiting.height <= window.height,
                       "the dialog is inside the window: " + waiting.y + " + " + waiting.height)
                const scroller = findChild(waiting, "dialogScroller")
                tryVerify(() => scroller.contentHeight > scroller.height, 5000, "the body scrolls")
                const stop = findChild(waiting.footer, "stopButton")
                const place = stop.mapToItem(null, 0, 0)
                verify(place.y >= 0 && place.y + stop.height <= window.height, "Stop is in sight")
                mouseClick(stop)
                tryVerify(() => !waiting.visible)
            } finally {
                window.height = height
            }
        }

        // The password the dialog warned of leads the explanation; the time waited heads it
        // and follows the clock; from 3 minutes on the AP road is offered.
        function test_waitNamesTheWarnedPasswordAndTheTime() {
            open("all well")
            testHooks.setSavedPassword("strong", "saved-secret")
            const popup = openPasswordDialog("networkRow0")
            findChild(popup.contentItem, "passwordField").text = "saved-secreT"
            const typo = findChild(popup.contentItem, "typoWarning")
            tryVerify(() => typo.visible)
            mouseClick(findChild(popup.footer, "submitButton"))
            const waiting = findChild(frame.stack.currentItem, "waitingDialog")
            tryVerify(() => waiting.opened)
            const help = findChild(waiting.contentItem, "waitingHelp")
            testHooks.advanceClock(45)
            tryVerify(() => help.visible)
            compare(help.textFormat, Text.PlainText)
            let lines = help.text.split("\n")
            compare(lines[0], "No answer after 45 s. Likely causes:")
            compare(lines[1], "\u2022 The password differs from the one this PC uses for \u2068strong\u2069: check it.")
            verify(help.text.indexOf("AP Mode") < 0)
            testHooks.advanceClock(135)
            tryVerify(() => help.text.startsWith("No answer after 3 min."))
            lines = help.text.split("\n")
            compare(lines[lines.length - 2], "Still nothing after 3 minutes: try AP Mode on the home screen instead.")
            compare(help.Accessible.name, help.text)
            mouseClick(findChild(waiting.footer, "stopButton"))
            tryVerify(() => !waiting.visible)
        }

        // A device that joined the LAN during the wait is offered as plain text with its two
        // buttons; "Open its page" keeps the wait, "Use this address" stores it and ends it.
        function test_newDeviceOffered() {
            open("all well")
            const popup = openPasswordDialog("networkRow0")
            findChild(popup.contentItem, "passwordField").text = "12345678"
            mouseClick(findChild(popup.footer, "submitButton"))
            const waiting = findChild(frame.stack.currentItem, "waitingDialog")
            tryVerify(() => waiting.opened)
            testHooks.placeController("192.168.1.57")
            const first = findChild(waiting.contentItem, "newDevice0")
            verify(!first.visible)
            testHooks.advanceClock(45)
            tryVerify(() => first.visible, 20000)
            verify(!findChild(waiting.contentItem, "newDevice1").visible)
            const text = findChild(first, "newDeviceText")
            compare(text.textFormat, Text.PlainText)
            compare(text.text, "A new device answers at 192.168.1.57. It may be your controller, whose answer did not reach this PC.")
            mouseClick(findChild(first, "openNewDevice"))
            tryVerify(() => testHooks.openedUrls().join(" ") === "http://192.168.1.57/")
            verify(waiting.opened)
            compare(testHooks.storedAddress(), undefined)
            mouseClick(findChild(first, "useNewDevice"))
            tryVerify(() => !waiting.visible)
            const result = findChild(frame.stack.currentItem, "resultDialog")
            tryVerify(() => result.opened)
            verify(findChild(result.contentItem, "resultText").text.indexOf("IP: 192.168.1.57") >= 0)
            tryVerify(() => testHooks.storedAddress() === "192.168.1.57")
        }

        // With no address stored, "Find new devices" on the home screen offers the hosts with a
        // web page, drawn as plain text; "Use this address" stores one and the home screen
        // checks it.
        function test_findNewDevicesAtHome() {
            testHooks.reset()
            testHooks.placeController("192.168.1.57")
            frame = createTemporaryObject(frameComponent, root)
            tryCompare(frame.stack, "depth", 1)
            testHooks.showFirstFrame()
            const button = findChild(frame.stack.currentItem, "findNewDevicesButton")
            tryVerify(() => button.visible)
            verify(!findChild(frame.stack.currentItem, "homeNewDevice0"))
            mouseClick(button)
            tryVerify(() => findChild(frame.stack.currentItem, "homeNewDevice0"), 20000)
            const first = findChild(frame.stack.currentItem, "homeNewDevice0")
            verify(first.visible)
            const text = findChild(first, "newDeviceText")
            compare(text.textFormat, Text.PlainText)
            compare(text.text, "A web page answers at 192.168.1.57. It may be your controller.")
            verify(!findChild(first, "openNewDevice").visible)
            mouseClick(findChild(first, "useNewDevice"))
            tryVerify(() => testHooks.storedAddress() === "192.168.1.57")
            tryVerify(() => !button.visible)
        }
    }
}
