import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes

// The checkout button: a 2.5-pixel border of four colours sweeping round every 2.8 s. The border
// stands still with `staticBorder` or when the platform asks for reduced motion.
Button {
    id: root
    property var callback: null
    property color color1: "#1294F2"
    property color color2: "#22C55E"
    property color color3: "#93C5FD"
    property color color4: "#1294F2"
    property bool staticBorder: false
    property bool busy: false
    property bool filled: true
    // 0..1, one turn of the gradient.
    property real sweep
    readonly property bool sweeping: !staticBorder && !LmsTheme.reduceMotion && visible
    // Standing still, the border keeps the angle of 0.08 of a turn.
    onSweepingChanged: if (!sweeping) sweep = 0.08
    Component.onCompleted: if (!sweeping) sweep = 0.08

    width: parent ? parent.width : implicitWidth
    Layout.fillWidth: true
    implicitHeight: 48
    height: 48
    enabled: callback !== null && callback !== undefined && !busy
    focusPolicy: Qt.StrongFocus
    padding: 0
    font.family: LmsTheme.fontFamily
    font.pixelSize: 14
    font.weight: Font.ExtraBold
    Accessible.name: text
    Accessible.role: Accessible.Button

    onClicked: {
        if (enabled && typeof callback === "function")
            callback()
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    // Qt 6.4's controls ignore a screen reader's press; here it does what a click does.
    Accessible.onPressAction: if (enabled) clicked()

    scale: down ? 0.98 : 1.0
    Behavior on scale {
        NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
    }

    NumberAnimation on sweep {
        id: sweepAnimation
        from: 0
        to: 1
        duration: 2800
        loops: Animation.Infinite
        running: root.sweeping
    }

    contentItem: Item {
        Text {
            anchors.centerIn: parent
            visible: !root.busy
            text: root.text
            font: root.font
            color: root.filled ? "white" : LmsTheme.accentText
        }
        LmsSpinner {
            anchors.centerIn: parent
            visible: root.busy
            size: 20
            strokeWidth: 2
            color: root.filled ? "white" : LmsTheme.primary
        }
    }

    background: Item {
        implicitHeight: 48

        SoftShadow {
            anchors.fill: parent
            visible: !root.busy
            color: Qt.rgba(root.color1.r, root.color1.g, root.color1.b, 0.18)
            radius: 14
            blur: 14
            offsetY: 4
        }

        Item {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeWidth: -1
                    fillGradient: ConicalGradient {
                        centerX: root.width / 2
                        centerY: root.height / 2
                        angle: 360 * root.sweep
                        GradientStop { position: 0.0; color: root.color1 }
                        GradientStop { position: 0.35; color: root.color2 }
                        GradientStop { position: 0.7; color: root.color3 }
                        GradientStop { position: 1.0; color: root.color4 }
                    }
                    PathSvg { path: root._roundedRect(root.width, root.height, 14) }
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            anchors.margins: 2.5
            radius: 12.5
            color: root.filled ? (root.down ? Qt.darker(LmsTheme.primary, 1.1) : LmsTheme.primary) : "white"
            opacity: root.enabled || root.busy ? 1 : 0.7
        }

        FocusRing { shown: root.visualFocus; itemRadius: 14 }
    }

    function _roundedRect(w, h, r) {
        return "M " + r + " 0 H " + (w - r) + " A " + r + " " + r + " 0 0 1 " + w + " " + r
            + " V " + (h - r) + " A " + r + " " + r + " 0 0 1 " + (w - r) + " " + h
            + " H " + r + " A " + r + " " + r + " 0 0 1 0 " + (h - r)
            + " V " + r + " A " + r + " " + r + " 0 0 1 " + r + " 0 Z"
    }
}
