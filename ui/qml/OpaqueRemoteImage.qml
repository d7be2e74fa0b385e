import QtQuick
import Tarnik.Ui

// A remote picture that is never blank or broken: its background first, the picture cropped
// to fill over it, and `CoverFallback` when the picture cannot be had.
Rectangle {
    id: root
    property string url
    property color background: LmsTheme.pageBackground
    property string fallbackIcon: "image"
    property real fallbackIconSize: 40
    readonly property alias hasImage: view.hasImage
    readonly property alias showsFallback: view.showsFallback
    readonly property alias loading: view.loading

    color: background
    Accessible.role: Accessible.Graphic
    Accessible.ignored: true

    RemoteImageView {
        id: view
        anchors.fill: parent
        url: root.url
        radius: root.radius
        visible: hasImage
    }
    CoverFallback {
        anchors.fill: parent
        visible: view.showsFallback
        color: root.background
        radius: root.radius
        icon: root.fallbackIcon
        iconSize: root.fallbackIconSize
    }
}
