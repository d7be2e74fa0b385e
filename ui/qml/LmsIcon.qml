import QtQuick
import QtQuick.Shapes

// Outline icons drawn on a 24-unit grid, so they stay sharp at any size and need no image files.
Item {
    id: root
    property string name: "image"
    property real size: 24
    property color color: LmsTheme.text
    property real strokeWidth: 1.8

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    Accessible.ignored: true

    readonly property var _shapes: ({
        "person": ["M 16 8 A 4 4 0 1 1 8 8 A 4 4 0 1 1 16 8 Z", "M 4.5 20 C 4.5 16.2 8 14 12 14 C 16 14 19.5 16.2 19.5 20", "", ""],
        "image": ["M 5 4 H 19 A 2 2 0 0 1 21 6 V 18 A 2 2 0 0 1 19 20 H 5 A 2 2 0 0 1 3 18 V 6 A 2 2 0 0 1 5 4 Z",
                  "M 10 9 A 1.5 1.5 0 1 1 7 9 A 1.5 1.5 0 1 1 10 9 Z", "M 3.5 17 L 9 12 L 13 15.5 L 16 13 L 20.5 16.5", ""],
        "book": ["M 12 6.5 C 10 5 7 4.5 3 5 V 18.5 C 7 18 10 18.8 12 20.3 C 14 18.8 17 18 21 18.5 V 5 C 17 4.5 14 5 12 6.5 Z",
                 "M 12 6.5 V 20.3", "", ""],
        "check-circle": ["M 21 12 A 9 9 0 1 1 3 12 A 9 9 0 1 1 21 12 Z", "M 8 12.3 L 11 15.3 L 16.5 9.3", "", ""],
        "lock": ["M 6.5 11 H 17.5 A 1.5 1.5 0 0 1 19 12.5 V 19.5 A 1.5 1.5 0 0 1 17.5 21 H 6.5 A 1.5 1.5 0 0 1 5 19.5 V 12.5 A 1.5 1.5 0 0 1 6.5 11 Z",
                 "M 8 11 V 7.5 A 4 4 0 0 1 16 7.5 V 11", "M 12 14.8 V 17.2", ""],
        "play-circle": ["M 21 12 A 9 9 0 1 1 3 12 A 9 9 0 1 1 21 12 Z", "", "", "M 10 8.3 L 15.8 12 L 10 15.7 Z"],
        "play": ["", "", "", "M 7.5 5 L 19 12 L 7.5 19 Z"],
        "inbox": ["M 3 13 L 5.5 5 H 18.5 L 21 13 V 18 A 1.5 1.5 0 0 1 19.5 19.5 H 4.5 A 1.5 1.5 0 0 1 3 18 Z",
                  "M 3 13 H 8 L 9.5 15.5 H 14.5 L 16 13 H 21", "", ""],
        "alert-circle": ["M 21 12 A 9 9 0 1 1 3 12 A 9 9 0 1 1 21 12 Z", "M 12 7.5 V 13", "M 12 16.2 V 16.4", ""],
        "close": ["M 6 6 L 18 18", "M 18 6 L 6 18", "", ""]
    })
    readonly property var _paths: _shapes[name] || ["", "", "", ""]

    Item {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true

        Shape {
            width: 24
            height: 24
            scale: root.size / 24
            transformOrigin: Item.TopLeft

            ShapePath {
                strokeColor: root.color
                strokeWidth: root.strokeWidth
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: root._paths[0] }
            }
            ShapePath {
                strokeColor: root.color
                strokeWidth: root.strokeWidth
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: root._paths[1] }
            }
            ShapePath {
                strokeColor: root.color
                strokeWidth: root.strokeWidth
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: root._paths[2] }
            }
            ShapePath {
                strokeColor: root.color
                strokeWidth: root.strokeWidth * 0.6
                fillColor: root.color
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: root._paths[3] }
            }
        }
    }
}
