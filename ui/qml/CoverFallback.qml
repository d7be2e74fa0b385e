import QtQuick

// What a remote image shows instead of a broken picture: its background and a grey icon.
Rectangle {
    id: root
    property string icon: "image"
    property real iconSize: 40

    LmsIcon {
        anchors.centerIn: parent
        name: root.icon
        size: root.iconSize
        color: LmsTheme.secondaryText
    }
}
