import QtQuick

// A soft shadow or glow behind a rounded shape: stacked rounded rectangles fading outwards,
// which reads as a blur of `blur` pixels without a shader.
Item {
    id: root
    property color color: "#14000000"
    property real radius: 20
    property real blur: 28
    property real offsetY: 0
    property int steps: 8

    Repeater {
        model: root.steps
        Rectangle {
            readonly property real spread: (index + 1) / root.steps * root.blur / 2
            x: -spread
            y: root.offsetY - spread
            width: root.width + 2 * spread
            height: root.height + 2 * spread
            radius: root.radius + spread
            color: root.color
            opacity: 2 / root.steps * (1 - index / root.steps)
        }
    }
}
