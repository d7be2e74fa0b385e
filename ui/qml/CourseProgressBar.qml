import QtQuick

// A pill-shaped bar of `percent` (limited to 0..100): primary fill on a light grey track.
Rectangle {
    id: root
    property int percent: 0
    property real barHeight: 8
    readonly property real value: Math.max(0, Math.min(100, percent)) / 100

    implicitWidth: 200
    implicitHeight: barHeight
    height: barHeight
    radius: height / 2
    color: LmsTheme.pageBackground
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "پیشرفت " + Math.round(value * 100) + "٪"

    Rectangle {
        // The fill grows from the start edge, which is the right one in a mirrored layout.
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width * root.value
        visible: root.value > 0
        radius: root.radius
        color: LmsTheme.primary
    }
}
