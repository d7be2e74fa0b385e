import QtQuick

// The page's body while its first data loads: spinner and "در حال بارگذاری…", faded and slid in.
Item {
    id: root
    readonly property string text: "در حال بارگذاری…"
    // Runs 0.88 → 1.0 once when shown; opacity follows it and the block rises the last 10 pixels.
    property real entrance

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Column {
        id: column
        anchors.centerIn: parent
        anchors.verticalCenterOffset: (1 - root.entrance) * 10
        opacity: Math.max(0, Math.min(1, root.entrance))
        spacing: 18

        LmsSpinner {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 34
            strokeWidth: 2.8
            color: LmsTheme.primary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.text
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodyMedium.pixelSize
            font.weight: Font.DemiBold
            color: LmsTheme.secondaryText
        }
    }

    NumberAnimation on entrance {
        from: 0.88
        to: 1.0
        duration: 520
        easing.type: Easing.OutCubic
    }
}
