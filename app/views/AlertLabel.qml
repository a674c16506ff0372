import QtQuick

// A sentence that a screen reader says as it appears (a refusal, a warning, a result). Qt Quick
// reports every text item as static text whatever role it is given, so the alert is this item
// and the plain-text label inside it is only drawn.
Item {
    id: alert

    property alias text: label.text
    property alias color: label.color
    readonly property alias textFormat: label.textFormat
    // What a screen reader says: the sentence as read, where the drawn one isolates outside text.
    property string spokenText: label.text

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.AlertMessage
    Accessible.name: spokenText

    PlainLabel {
        id: label
        width: alert.width
        Accessible.ignored: true
    }
}
