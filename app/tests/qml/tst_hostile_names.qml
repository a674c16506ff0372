import QtQuick
import QtQuick.Controls
import QtTest
import ZelIrrigation

// Network names are chosen by whoever is in radio range. Each must be drawn as the plain text it
// is: no markup, no image fetched, no "&" shortcut, no line break, no reordering of our words.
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

    // What plain text of the same string and font measures.
    Text {
        id: plainProbe
        textFormat: Text.PlainText
        visible: false
    }

    TestCase {
        name: "HostileNames"
        when: windowShown

        property var frame

        // name as scanned -> as drawn in its row
        readonly property var names: [
            ["&", "&"],
            ["Tom&Jerry", "Tom&Jerry"],
            ["&&", "&&"],
            ["<b>Bold</b>", "<b>Bold</b>"],
            ["<img src=http://127.0.0.1:8087/x>", "<img src=http://127.0.0.1:8087/x>"],
            ["<img src=qrc:/ZelIrrigation/icons/settings.svg>", "<img src=qrc:/ZelIrrigation/icons/settings.svg>"],
            ["<a href=http://127.0.0.1:8087/a>here</a>", "<a href=http://127.0.0.1:8087/a>here</a>"],
            ["\u{1F331}\u{1F331}\u{1F331}\u{1F331}\u{1F331}\u{1F331}\u{1F331}\u{1F331}",
             "\u{1F331}\u{1F331}\u{1F331}\u{1F331}\u{1F331}\u{1F331}\u{1F331}\u{1F331}"],
            ["\u202Eevil", "\u202Eevil"],
            ["car\rriage", "car\u240Driage"],
            ["line\nfeed", "line\u240Afeed"],
            ["esc\u001b[2J", "esc\u241B[2J"],
        ]

        function init() {
            testHooks.reset()
            const answer = names.map((pair, i) => ({ SSID: pair[0], SignalQuality: String(100 - i) }))
            testHooks.setScanAnswer(JSON.stringify(answer))
            frame = createTemporaryObject(frameComponent, root)
            tryCompare(frame.stack, "depth", 1)
            Navigator.push("two")
            tryCompare(frame.stack, "depth", 2)
            tryCompare(frame.stack, "busy", false)
            // And "Other network…" last.
            tryCompare(findChild(frame.stack.currentItem, "networkList"), "count", names.length + 1)
        }

        function row(index) {
            const list = findChild(frame.stack.currentItem, "networkList")
            list.positionViewAtIndex(index, ListView.Contain)
            let item = null
            tryVerify(() => (item = findChild(frame.stack.currentItem, "networkRow" + index)) !== null)
            return item
        }

        function dialog(item, name) {
            const popup = findChild(item, name)
            return popup && popup.visible ? popup : null
        }

        function test_rowsDrawNamesAsPlainText() {
            for (let i = 0; i < names.length; ++i) {
                const item = row(i)
                const label = findChild(item, "rowLabel")
                compare(item.Accessible.name, names[i][0], "accessible name stays exact")
                compare(item.text, "", "the name is never the delegate's own text")
                compare(label.text, names[i][1])
                plainProbe.font = label.font
                plainProbe.text = label.text
                compare(label.implicitWidth, plainProbe.implicitWidth, "drawn as plain text: " + names[i][1])
                compare(label.lineCount, 1)
            }
            wait(300)
            compare(testHooks.webRequests(), 0, "no name made the app fetch a URL")
        }

        function test_ampersandMakesNoShortcut() {
            row(0)
            for (const key of [Qt.Key_J, Qt.Key_Ampersand, Qt.Key_T]) {
                keyClick(key, Qt.AltModifier)
                wait(50)
            }
            for (let i = 0; i < 3; ++i)
                verify(dialog(row(i), "passwordDialog") === null, "Alt+letter opened no dialog")
        }

        function test_nameInsideOurSentenceIsIsolated() {
            const item = row(8)
            mouseClick(item)
            let popup = null
            tryVerify(() => (popup = dialog(item, "passwordDialog")) !== null && popup.opened)
            compare(popup.title, "Enter password for \u202Eevil")
            compare(popup.header.text, "Enter password for \u2068\u202Eevil\u2069")
            compare(popup.header.Accessible.name, "Enter password for \u202Eevil")
            compare(popup.header.textFormat, Text.PlainText)
            keyClick(Qt.Key_Escape)
            tryVerify(() => dialog(item, "passwordDialog") === null)
        }
    }
}
