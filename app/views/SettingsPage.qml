import QtQuick
import QtQuick.Controls.Material
import ZelIrrigation

Page {
    header: TitleBar {
        title: "Settings"
    }
}
