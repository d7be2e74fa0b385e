import QtQuick
import Tarnik.Ui

// A ticket's status as a pill: the label in the status colour on a pale fill of it.
Rectangle {
    id: root
    property string label
    property color tone: "#22C55E"

    implicitWidth: text.implicitWidth + 20
    implicitHeight: text.implicitHeight + 10
    radius: height / 2
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
    border.width: 1
    border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.28)
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Text {
        id: text
        anchors.centerIn: parent
        text: root.label
        font.family: LmsTheme.fontFamily
        font.pixelSize: 12
        font.weight: Font.ExtraBold
        color: root.tone
    }
}
