import QtQuick
import Tarnik.Ui

// The voice controls' icons on the kit's 24-unit grid: a filled disc with the symbol cut out,
// or the microphone outline.
Item {
    id: root
    // "mic", "stop-circle", "play-circle" or "pause-circle"
    property string name: "mic"
    property real size: 24
    property color color: LmsTheme.primary

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    Accessible.ignored: true

    readonly property var _shapes: ({
        "mic": ["M 12 3 A 3 3 0 0 1 15 6 V 11.5 A 3 3 0 0 1 9 11.5 V 6 A 3 3 0 0 1 12 3 Z",
                "M 5.5 11 A 6.5 6.5 0 0 0 18.5 11", "M 12 17.5 V 21 M 8.5 21 H 15.5", ""],
        "stop-circle": ["M 21 12 A 9 9 0 1 1 3 12 A 9 9 0 1 1 21 12 Z", "", "", "M 9 9 H 15 V 15 H 9 Z"],
        "play-circle": ["M 21 12 A 9 9 0 1 1 3 12 A 9 9 0 1 1 21 12 Z", "", "", "M 10 8.3 L 15.8 12 L 10 15.7 Z"],
        "pause-circle": ["M 21 12 A 9 9 0 1 1 3 12 A 9 9 0 1 1 21 12 Z", "", "", "M 9 8 H 11 V 16 H 9 Z M 13 8 H 15 V 16 H 13 Z"]
    })
    // The discs are filled with the colour and their inner symbol cut in white.
    readonly property bool _disc: name !== "mic"

    SvgPicture {
        anchors.fill: parent
        readonly property var paths: root._shapes[root.name] || ["", "", "", ""]
        svg: IconSvg.compose([
            { d: paths[0], stroke: root.color, fill: root._disc ? root.color : undefined },
            { d: paths[1], stroke: root.color },
            { d: paths[2], stroke: root.color },
            { d: paths[3], stroke: root._disc ? "white" : root.color, width: 1, fill: root._disc ? "white" : root.color }
        ])
    }
}
