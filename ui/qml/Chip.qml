import QtQuick
import Tarnik.Ui

// A pill badge: the text in `color` on the same colour at 14 % opacity.
Rectangle {
    id: root
    property string text
    property color tone: LmsTheme.primary

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 8
    radius: 999
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.14)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        font.family: LmsTheme.fontFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: root.tone
    }
}
