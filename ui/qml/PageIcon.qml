import QtQuick
import "IconSvg.js" as IconSvg
import Tarnik.Ui

// The course pages' icons on the kit's 24-unit grid; names the kit already draws go to LmsIcon.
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
        "flame": ["M 12 21 C 8 21 5.5 18.3 5.5 14.8 C 5.5 11 8.5 9 9.5 5.5 C 11 7 11.5 8.5 11.5 10 C 13 9 14 7 14 3.5 C 17 6 18.5 10 18.5 14.8 C 18.5 18.3 16 21 12 21 Z", "M 12 21 C 10.3 21 9.3 19.8 9.3 18.3 C 9.3 16.6 10.8 15.7 11.3 14 C 12.8 15 14.7 16.4 14.7 18.3 C 14.7 19.8 13.7 21 12 21", "", ""],
        "open-in-new": ["M 10 5 H 6 A 1.5 1.5 0 0 0 4.5 6.5 V 18 A 1.5 1.5 0 0 0 6 19.5 H 17.5 A 1.5 1.5 0 0 0 19 18 V 14", "M 13.5 4.5 H 19.5 V 10.5", "M 19.5 4.5 L 11 13", ""],
        "chevron-left": ["M 14.5 6 L 8.5 12 L 14.5 18", "", "", ""],
        "expand": ["M 6 9.5 L 12 15.5 L 18 9.5", "", "", ""],
        "bookmark": ["M 6.5 3.5 H 17.5 V 20.5 L 12 16.5 L 6.5 20.5 Z", "", "", ""],
        "bookmark-filled": ["", "", "", "M 6.5 3.5 H 17.5 V 20.5 L 12 16.5 L 6.5 20.5 Z"],
        "payments": ["M 4 6 H 20 A 1.5 1.5 0 0 1 21.5 7.5 V 16.5 A 1.5 1.5 0 0 1 20 18 H 4 A 1.5 1.5 0 0 1 2.5 16.5 V 7.5 A 1.5 1.5 0 0 1 4 6 Z",
                     "M 2.5 10 H 21.5", "M 6 14.5 H 10", ""],
        "pdf": ["M 6 3 H 14 L 19 8 V 20 A 1 1 0 0 1 18 21 H 6 A 1 1 0 0 1 5 20 V 4 A 1 1 0 0 1 6 3 Z", "M 14 3 V 8 H 19",
                "M 8.5 13 H 15.5 M 8.5 16.5 H 13", ""],
        "eye": ["M 2.5 12 C 5 7 8.5 5 12 5 C 15.5 5 19 7 21.5 12 C 19 17 15.5 19 12 19 C 8.5 19 5 17 2.5 12 Z",
                "M 15 12 A 3 3 0 1 1 9 12 A 3 3 0 1 1 15 12 Z", "", ""],
        "download": ["M 12 4 V 15", "M 7.5 10.5 L 12 15 L 16.5 10.5", "M 5 19.5 H 19", ""],
        "calendar-check": ["M 5 5 H 19 A 1.5 1.5 0 0 1 20.5 6.5 V 19 A 1.5 1.5 0 0 1 19 20.5 H 5 A 1.5 1.5 0 0 1 3.5 19 V 6.5 A 1.5 1.5 0 0 1 5 5 Z",
                           "M 3.5 9.5 H 20.5 M 8 3 V 6.5 M 16 3 V 6.5", "M 9 14.5 L 11 16.5 L 15 12.5", ""],
        "zoom-in": ["M 16 10.5 A 5.5 5.5 0 1 1 5 10.5 A 5.5 5.5 0 1 1 16 10.5 Z", "M 14.5 14.5 L 20 20", "M 8 10.5 H 13 M 10.5 8 V 13", ""],
        "zoom-out": ["M 16 10.5 A 5.5 5.5 0 1 1 5 10.5 A 5.5 5.5 0 1 1 16 10.5 Z", "M 14.5 14.5 L 20 20", "M 8 10.5 H 13", ""],
        "arrow-up": ["M 12 19 V 5", "M 6.5 10.5 L 12 5 L 17.5 10.5", "", ""],
        "arrow-down": ["M 12 5 V 19", "M 6.5 13.5 L 12 19 L 17.5 13.5", "", ""],
        "find-in-page": ["M 6 3 H 14 L 19 8 V 20 A 1 1 0 0 1 18 21 H 6 A 1 1 0 0 1 5 20 V 4 A 1 1 0 0 1 6 3 Z", "M 14 3 V 8 H 19",
                         "M 13.5 13.5 A 2.5 2.5 0 1 1 8.5 13.5 A 2.5 2.5 0 1 1 13.5 13.5 Z M 12.8 15.3 L 15 17.5", ""],
        "refresh": ["M 19.5 12 A 7.5 7.5 0 1 1 17.3 6.7", "M 18 3 V 7 H 14", "", ""],
        "more-vert": ["", "", "", "M 13.3 5.5 A 1.3 1.3 0 1 1 10.7 5.5 A 1.3 1.3 0 1 1 13.3 5.5 Z M 13.3 12 A 1.3 1.3 0 1 1 10.7 12 A 1.3 1.3 0 1 1 13.3 12 Z M 13.3 18.5 A 1.3 1.3 0 1 1 10.7 18.5 A 1.3 1.3 0 1 1 13.3 18.5 Z"],
        "cloud-off": ["M 7 18.5 H 17 A 3.5 3.5 0 0 0 17.8 11.6 A 5.5 5.5 0 0 0 7.6 9.6 A 4.5 4.5 0 0 0 7 18.5 Z", "M 3.5 3.5 L 20.5 20.5", "", ""]
    })
    readonly property bool _own: _shapes[name] !== undefined
    readonly property var _paths: _own ? _shapes[name] : ["", "", "", ""]

    LmsIcon {
        anchors.fill: parent
        visible: !root._own
        name: root.name
        size: root.size
        color: root.color
        strokeWidth: root.strokeWidth
    }

    SvgPicture {
        anchors.fill: parent
        visible: root._own
        svg: root._own ? IconSvg.compose([
            { d: root._paths[0], stroke: root.color, width: root.strokeWidth },
            { d: root._paths[1], stroke: root.color, width: root.strokeWidth },
            { d: root._paths[2], stroke: root.color, width: root.strokeWidth },
            { d: root._paths[3], stroke: root.color, width: root.strokeWidth * 0.6, fill: root.color }
        ]) : ""
    }
}
