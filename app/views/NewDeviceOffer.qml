import QtQuick
import ZelIrrigation

// One device offered as the controller may be (in the waiting dialog, and on the home screen):
// the sentence, drawn as plain text, and its buttons; absent while there is no such offer.
Column {
    id: offerItem

    // {address, text}; undefined: nothing offered here.
    property var offer
    // With "Open its page" (the waiting dialog's offers).
    property bool canOpen: true
    signal useAddress()
    signal openPage()

    visible: offerItem.offer !== undefined
    spacing: 4

    PlainLabel {
        objectName: "newDeviceText"
        Accessible.role: Accessible.StaticText
        width: offerItem.width
        text: offerItem.offer ? offerItem.offer.text : ""
        wrapMode: Text.WordWrap
    }

    Flow {
        width: offerItem.width
        spacing: 8

        ActionButton {
            objectName: "useNewDevice"
            text: "Use this address"
            Accessible.description: offerItem.offer ? offerItem.offer.text : ""
            onClicked: offerItem.useAddress()
        }
        ActionButton {
            objectName: "openNewDevice"
            visible: offerItem.canOpen
            text: "Open its page"
            Accessible.description: offerItem.offer ? offerItem.offer.text : ""
            onClicked: offerItem.openPage()
        }
    }
}
