import QtQuick

// The white card of the shell and the pages: radius 20 and a soft shadow 12 pixels below.
Item {
    id: root
    default property alias content: body.data
    property real padding: 16
    property color color: LmsTheme.cardColor
    property real radius: LmsTheme.cardRadius

    implicitWidth: body.childrenRect.width + 2 * padding
    implicitHeight: body.childrenRect.height + 2 * padding

    SoftShadow {
        anchors.fill: parent
        color: LmsTheme.cardShadowColor
        radius: root.radius
        blur: LmsTheme.cardShadowBlur
        offsetY: LmsTheme.cardShadowOffsetY
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.color
    }
    Item {
        id: body
        anchors.fill: parent
        anchors.margins: root.padding
    }
}
