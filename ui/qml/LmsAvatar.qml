import QtQuick
import Tarnik.Ui

// The student's avatar: the picture clipped to a circle, else the first character of the name.
Item {
    id: root
    property string name
    property string url
    property real radius: 20
    readonly property string initial: UiKitText.firstGrapheme(name)
    readonly property bool showsPicture: url.length > 0

    width: radius * 2
    height: radius * 2
    implicitWidth: width
    implicitHeight: height
    Accessible.role: Accessible.Graphic
    Accessible.name: name.length > 0 ? name : "کاربر"

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        visible: !root.showsPicture
        color: Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.15)
        Text {
            anchors.centerIn: parent
            text: root.initial
            font.family: LmsTheme.fontFamily
            font.pixelSize: Math.max(10, root.radius * 0.9)
            font.weight: Font.Bold
            color: LmsTheme.accentText
        }
    }

    // Keyed by "avatar-" + URL: a new URL builds a new image instead of reusing the old one.
    Loader {
        id: picture
        property string key: "avatar-" + root.url
        anchors.fill: parent
        active: root.showsPicture
        onKeyChanged: {
            if (picture.active) {
                picture.active = false
                picture.active = Qt.binding(() => root.showsPicture)
            }
        }
        sourceComponent: OpaqueRemoteImage {
            radius: root.radius
            url: root.url
            background: LmsTheme.pageBackground
            fallbackIcon: "person"
            fallbackIconSize: root.radius
        }
    }
}
