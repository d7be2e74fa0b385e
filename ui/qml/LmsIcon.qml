import QtQuick
import Tarnik.Ui
import "IconSvg.js" as IconSvg

// Outline icons drawn on a 24-unit grid, so they stay sharp at any size and need no image files.
Item {
    id: root
    property string name: "image"
    property real size: 24
    property color color: LmsTheme.text
    property real strokeWidth: 1.8
    // The selected form: the outline filled, the inner strokes drawn in `cutColor` on top.
    property bool filled: false
    property color cutColor: "white"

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
        "close": ["M 6 6 L 18 18", "M 18 6 L 6 18", "", ""],
        "storefront": ["M 3 4 H 21 L 22 9 C 22 10.5 20.5 11 19.5 11 C 18 11 17 10 17 9 C 17 10 16 11 14.5 11 C 13 11 12 10 12 9 C 12 10 11 11 9.5 11 C 8 11 7 10 7 9 C 7 10 6 11 4.5 11 C 3.5 11 2 10.5 2 9 Z",
                       "M 4 11 V 20 H 20 V 11", "M 10 20 V 15 H 14 V 20", ""],
        "books": ["M 4 4 H 8 V 20 H 4 Z M 10 4 H 14 V 20 H 10 Z M 15.5 5 L 19.3 4 L 22 19 L 18.2 20 Z", "M 4 8 H 8", "M 10 8 H 14", ""],
        "receipt": ["M 6 3 H 18 V 21 L 15 19 L 12 21 L 9 19 L 6 21 Z", "M 9 8 H 15", "M 9 12 H 15", ""],
        "bookmark": ["M 6 3 H 18 V 21 L 12 16.5 L 6 21 Z", "", "", ""],
        "note": ["M 4 4 H 20 V 14 L 14 20 H 4 Z", "M 14 20 V 14 H 20", "M 8 9 H 16", ""],
        "search-off": ["M 15.5 10.5 A 5 5 0 1 1 5.5 10.5 A 5 5 0 1 1 15.5 10.5 Z", "M 14.2 14.2 L 20 20", "M 3.5 3.5 L 20.5 20.5", ""],
        "shopping-bag": ["M 5.5 8 H 18.5 L 19.5 20.5 H 4.5 Z", "M 9 10.5 V 7 A 3 3 0 0 1 15 7 V 10.5", "", ""],
        "video-call": ["M 3 7 A 1.5 1.5 0 0 1 4.5 5.5 H 14.5 A 1.5 1.5 0 0 1 16 7 V 17 A 1.5 1.5 0 0 1 14.5 18.5 H 4.5 A 1.5 1.5 0 0 1 3 17 Z M 16 10 L 21 7 V 17 L 16 14 Z",
                       "M 7 12 H 12", "M 9.5 9.5 V 14.5", ""],
        "support": ["M 4 13 H 7 V 18 H 5 A 1 1 0 0 1 4 17 Z M 17 13 H 20 V 17 A 1 1 0 0 1 19 18 H 17 Z", "M 4 14 V 12 A 8 8 0 0 1 20 12 V 14",
                    "M 20 17.5 C 20 20 18 21 14 21", ""],
        "insights": ["M 4 3.5 V 20 H 20.5", "M 7 16 L 11 11 L 14 14 L 20 7", "M 16.5 7 H 20 V 10.5", ""],
        "settings": ["M 12 2.5 L 14 5 L 17.2 4.3 L 17.8 7.5 L 20.8 9 L 19.5 12 L 20.8 15 L 17.8 16.5 L 17.2 19.7 L 14 19 L 12 21.5 L 10 19 L 6.8 19.7 L 6.2 16.5 L 3.2 15 L 4.5 12 L 3.2 9 L 6.2 7.5 L 6.8 4.3 L 10 5 Z",
                     "M 15 12 A 3 3 0 1 1 9 12 A 3 3 0 1 1 15 12 Z", "", ""],
        "logout": ["M 14 4 H 6 A 1.5 1.5 0 0 0 4.5 5.5 V 18.5 A 1.5 1.5 0 0 0 6 20 H 14", "M 10 12 H 20.5", "M 17 8.5 L 20.5 12 L 17 15.5", ""],
        "search": ["M 17 10.5 A 6.5 6.5 0 1 1 4 10.5 A 6.5 6.5 0 1 1 17 10.5 Z", "M 15.5 15.5 L 20.5 20.5", "", ""],
        "arrow-back": ["M 4 12 H 20", "M 14 6 L 20 12 L 14 18", "", ""],
        "chevron-left": ["M 15 5 L 8 12 L 15 19", "", "", ""],
        "pause": ["", "", "", "M 7 5 H 10 V 19 H 7 Z M 14 5 H 17 V 19 H 14 Z"],
        "replay-10": ["M 5 12 A 7.5 7.5 0 1 0 7.2 6.7", "M 7.5 3 V 7 H 3.5", "M 10 10 V 15.5 M 13 10 H 15 V 15.5 H 13 Z", ""],
        "forward-10": ["M 19 12 A 7.5 7.5 0 1 1 16.8 6.7", "M 16.5 3 V 7 H 20.5", "M 10 10 V 15.5 M 13 10 H 15 V 15.5 H 13 Z", ""],
        "volume-off": ["M 4 9.5 H 7.5 L 12 5.5 V 18.5 L 7.5 14.5 H 4 Z", "M 16 9.5 L 21 14.5", "M 21 9.5 L 16 14.5", ""],
        "volume-low": ["M 4 9.5 H 7.5 L 12 5.5 V 18.5 L 7.5 14.5 H 4 Z", "M 15.5 9.5 C 16.7 10.8 16.7 13.2 15.5 14.5", "", ""],
        "volume-high": ["M 4 9.5 H 7.5 L 12 5.5 V 18.5 L 7.5 14.5 H 4 Z", "M 15.5 9.5 C 16.7 10.8 16.7 13.2 15.5 14.5",
                        "M 18 6.5 C 21 9.5 21 14.5 18 17.5", ""],
        "fullscreen": ["M 4 9 V 4 H 9 M 15 4 H 20 V 9", "M 20 15 V 20 H 15", "M 9 20 H 4 V 15", ""],
        "edit": ["M 4 20 L 5 15.5 L 15.5 5 A 2 2 0 0 1 18.5 5 L 19 5.5 A 2 2 0 0 1 19 8.5 L 8.5 19 Z", "M 14 6.5 L 17.5 10", "", ""],
        "delete": ["M 5 7 H 19", "M 9.5 7 V 4.5 H 14.5 V 7", "M 6.5 7 L 7.5 20 H 16.5 L 17.5 7 M 10 11 V 16.5 M 14 11 V 16.5", ""]
    })
    readonly property var _paths: _shapes[name] || ["", "", "", ""]
    // The filled form cuts the inner strokes out of the outline; strokes that lie outside it (a
    // headset's band, a shop's walls) would vanish into the background, so they keep the colour,
    // and an open outline (a chart's axes) is not filled at all.
    readonly property bool _fillsOutline: filled && name !== "insights"
    readonly property bool _cutsStrokes: _fillsOutline && name !== "support" && name !== "storefront"

    SvgPicture {
        anchors.fill: parent
        svg: IconSvg.compose([
            { d: root._paths[0], stroke: root.color, width: root.strokeWidth, fill: root._fillsOutline ? root.color : undefined },
            { d: root._paths[1], stroke: root._cutsStrokes ? root.cutColor : root.color, width: root.strokeWidth },
            { d: root._paths[2], stroke: root._cutsStrokes ? root.cutColor : root.color, width: root.strokeWidth },
            { d: root._paths[3], stroke: root.color, width: root.strokeWidth * 0.6, fill: root.color }
        ])
    }
}
