import QtQuick
import QtQuick.Shapes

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

    Item {
        id: wheel
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4

        Shape {
            anchors.fill: parent
            ShapePath {
                strokeColor: root.trackColor
                strokeWidth: root.strokeWidth
                fillColor: "transparent"
                PathAngleArc {
                    centerX: root.size / 2
                    centerY: root.size / 2
                    radiusX: (root.size - root.strokeWidth) / 2
                    radiusY: radiusX
                    startAngle: 0
                    sweepAngle: 360
                }
            }
            ShapePath {
                strokeColor: root.color
                strokeWidth: root.strokeWidth
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: root.size / 2
                    centerY: root.size / 2
                    radiusX: (root.size - root.strokeWidth) / 2
                    radiusY: radiusX
                    startAngle: -90
                    sweepAngle: 100
                }
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.running
        }
    }
}
