import QtQuick
import Tarnik.App
import Tarnik.Ui

// The support pages' own icons on the kit's 24-unit grid; other names go to PageIcon.
Item {
    id: root
    property string name: "support"
    property real size: 24
    property color color: LmsTheme.text
    property real strokeWidth: 1.8

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    Accessible.ignored: true

    readonly property var _shapes: ({
        "send": ["M 21 3.5 L 3 10.5 L 10 13.5 L 13.5 21 Z", "M 21 3.5 L 10 13.5", ""],
        "chat": ["M 12 3.5 C 16.9 3.5 20.5 7 20.5 11.5 C 20.5 16 16.9 19.5 12 19.5 C 10.7 19.5 9.5 19.3 8.4 18.8 L 4 20 L 5.2 16.2 C 4.1 14.9 3.5 13.3 3.5 11.5 C 3.5 7 7.1 3.5 12 3.5 Z",
                 "M 8.5 11.5 H 8.6 M 12 11.5 H 12.1 M 15.5 11.5 H 15.6", ""],
        "phone": ["M 5 3.5 H 8.5 L 10.5 8.5 L 8 10 C 9 12.2 11.8 15 14 16 L 15.5 13.5 L 20.5 15.5 V 19 A 1.5 1.5 0 0 1 19 20.5 C 11 20 4 13 3.5 5 A 1.5 1.5 0 0 1 5 3.5 Z", "", ""],
        "plus": ["M 12 5 V 19", "M 5 12 H 19", ""],
        "mic": ["M 9 6 A 3 3 0 0 1 15 6 V 11.5 A 3 3 0 0 1 9 11.5 Z", "M 5.5 11 A 6.5 6.5 0 0 0 18.5 11", "M 12 17.5 V 21"]
    })
    readonly property bool _own: _shapes[name] !== undefined
    readonly property var _paths: _own ? _shapes[name] : ["", "", ""]

    PageIcon {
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
            { d: root._paths[2], stroke: root.color, width: root.strokeWidth }
        ]) : ""
    }
}
