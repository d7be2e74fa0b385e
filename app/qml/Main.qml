import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window

ApplicationWindow {
    id: root
    visible: false
    color: "#EFF1F6"
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Label {
        anchors.centerIn: parent
        text: "Tarnik LMS"
        font.pixelSize: 28
        font.weight: Font.Bold
        color: "#1C1D21"
    }
}
