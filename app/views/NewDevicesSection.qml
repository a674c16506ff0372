pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import ZelIrrigation

// "Find new devices" and what it found: each host offered as the controller may be, with "Use
// this address" (the home screen, and the access point screen once this PC is back home).
ColumnLayout {
    id: section

    required property NewDevicesState devices
    // Names the offers for tests and screenshots: <prefix>0 to <prefix>2.
    property string offerPrefix: "newDevice"

    spacing: 8

    ActionButton {
        objectName: "findNewDevicesButton"
        text: section.devices.searching ? "Searching for new devices\u2026" : "Find new devices"
        highlighted: true
        enabled: !section.devices.searching
        onClicked: section.devices.find()
    }
    AlertLabel {
        objectName: "newDevicesResult"
        visible: section.devices.result !== ""
        text: section.devices.resultDisplay
        spokenText: section.devices.result
        Layout.fillWidth: true
    }
    // Made only for what was found, so that the first frame holds the button alone.
    Repeater {
        model: section.devices.offers

        NewDeviceOffer {
            required property int index
            required property var modelData

            objectName: section.offerPrefix + index
            canOpen: false
            offer: modelData
            Layout.fillWidth: true
            onUseAddress: section.devices.use(offer.address)
        }
    }
}
