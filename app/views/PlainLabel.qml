import QtQuick
import QtQuick.Controls.Material

// The label for outside text (network names, stored addresses, answers) and for our sentences
// that may carry it. Qt Quick's default AutoText renders markup and loads <img> sources, so a
// neighbour's network name could crash the app or make it fetch a URL: here plain text is the
// default and nobody has to remember it. Long text wraps unless a label asks otherwise.
Label {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    Accessible.name: text
}
