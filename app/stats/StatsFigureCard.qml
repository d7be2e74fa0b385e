import QtQuick
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// One key number: a tinted icon beside its label and value.
LmsCard {
    id: card
    required property statsFigure modelData

    implicitWidth: 220
    implicitHeight: 84
    padding: 20
    Accessible.role: Accessible.StaticText
    Accessible.name: modelData.accessibleName

    RowLayout {
        anchors.fill: parent
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 22
            color: Qt.rgba(Qt.color(card.modelData.color).r, Qt.color(card.modelData.color).g,
                           Qt.color(card.modelData.color).b, 0.14)
            PageIcon {
                anchors.centerIn: parent
                name: card.modelData.icon
                size: 22
                color: card.modelData.color
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                text: card.modelData.label
                font.family: LmsTheme.fontFamily
                font.pixelSize: 13
                color: LmsTheme.secondaryText
            }
            Text {
                text: card.modelData.value
                font.family: LmsTheme.fontFamily
                font.pixelSize: 22
                font.weight: Font.ExtraBold
                color: LmsTheme.text
            }
        }
    }
}
