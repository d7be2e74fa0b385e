import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window

// The window's root until the routed pages take its place.
ApplicationWindow {
    id: root
    visible: false
    color: "#EFF1F6"
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Column {
        anchors.centerIn: parent
        spacing: 8

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tarnik LMS"
            font.pixelSize: 28
            font.weight: Font.Bold
            color: "#1C1D21"
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "در حال آماده‌سازی…"
            font.pixelSize: 16
            color: "#6B7280"
        }
    }
}
