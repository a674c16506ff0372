import QtQuick
import QtQuick.Controls.Material
import ZelIrrigation

Page {
    header: TitleBar {
        title: "Confirm Setup Mode"
    }
}
