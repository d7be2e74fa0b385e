import QtQuick

// A lesson thumbnail, 96 × 54 with radius 8; `fallback` content when the lesson has no picture.
Rectangle {
    id: root
    property string url
    property Component fallback: null

    width: 96
    height: 54
    implicitWidth: 96
    implicitHeight: 54
    radius: 8
    color: LmsTheme.pageBackground
    clip: true
    Accessible.ignored: true

    OpaqueRemoteImage {
        anchors.fill: parent
        visible: root.url.length > 0
        url: root.url
        radius: 8
        background: LmsTheme.pageBackground
        fallbackIcon: "image"
        fallbackIconSize: 28
    }
    Loader {
        anchors.fill: parent
        active: root.url.length === 0 && root.fallback !== null
        sourceComponent: root.fallback
    }
}
