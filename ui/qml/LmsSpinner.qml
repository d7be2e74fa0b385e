import QtQuick
import Tarnik.Ui
import "IconSvg.js" as IconSvg

// A circular busy spinner: an arc turning over a faint track of the same colour.
Item {
    id: root
    property real size: 34
    property real strokeWidth: 2.8
    property color color: LmsTheme.primary
    property color trackColor: Qt.rgba(color.r, color.g, color.b, 0.12)
    property bool running: visible

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    // A screen reader has no busy role in Qt 6.4; a progress bar without a value is the nearest.
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "در حال بارگذاری…"

    SvgPicture {
        id: wheel
        anchors.fill: parent
        readonly property real radius: (root.size - root.strokeWidth) / 2
        readonly property real centre: root.size / 2
        // The turning arc: 100 degrees clockwise from the top.
        readonly property real endX: centre + radius * Math.cos(10 * Math.PI / 180)
        readonly property real endY: centre + radius * Math.sin(10 * Math.PI / 180)
        svg: IconSvg.compose([
            { d: "M " + (centre - radius) + " " + centre + " A " + radius + " " + radius + " 0 1 1 " + (centre + radius) + " " + centre
                 + " A " + radius + " " + radius + " 0 1 1 " + (centre - radius) + " " + centre,
              stroke: root.trackColor, width: root.strokeWidth },
            { d: "M " + centre + " " + (centre - radius) + " A " + radius + " " + radius + " 0 0 1 " + endX + " " + endY,
              stroke: root.color, width: root.strokeWidth }
        ], root.size)

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.running
        }
    }
}
