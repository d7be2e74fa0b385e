import QtQuick

// A course cover at 16:9 on light blue; an open book when the course has no cover.
Rectangle {
    id: root
    property string url
    property real cornerRadius: 16

    implicitWidth: 320
    implicitHeight: width * 9 / 16
    height: width * 9 / 16
    radius: cornerRadius
    color: LmsTheme.primaryContainer
    Accessible.ignored: true

    OpaqueRemoteImage {
        anchors.fill: parent
        visible: root.url.length > 0
        url: root.url
        radius: root.cornerRadius
        background: LmsTheme.primaryContainer
        fallbackIcon: "image"
        fallbackIconSize: 40
    }
    LmsIcon {
        anchors.centerIn: parent
        visible: root.url.length === 0
        name: "book"
        size: 48
        color: LmsTheme.accentText
    }
}
