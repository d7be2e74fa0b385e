pragma ComponentBehavior: Bound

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
            id: ring
            required property int index
            readonly property real spread: (ring.index + 1) / root.steps * root.blur / 2
            x: -ring.spread
            y: root.offsetY - ring.spread
            width: root.width + 2 * ring.spread
            height: root.height + 2 * ring.spread
            radius: root.radius + ring.spread
            color: root.color
            opacity: 2 / root.steps * (1 - ring.index / root.steps)
        }
    }
}
