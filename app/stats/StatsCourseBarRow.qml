import QtQuick
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// One course: its title and watch time, its lessons line, and a bar against the most watched.
ColumnLayout {
    id: row
    required property statsCourseBar modelData

    spacing: 0
    Layout.bottomMargin: 14
    Accessible.role: Accessible.StaticText
    Accessible.name: modelData.accessibleName

    RowLayout {
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            text: row.modelData.title
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
            color: LmsTheme.text
            elide: Text.ElideRight
        }
        Text {
            text: row.modelData.duration
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            color: LmsTheme.secondaryText
        }
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: 4
        text: row.modelData.detail
        font.family: LmsTheme.fontFamily
        font.pixelSize: 12
        color: LmsTheme.secondaryText
    }
    Rectangle {
        objectName: "courseBar"
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.preferredHeight: 8
        radius: 8
        color: "#E8ECF2"
        Accessible.ignored: true
        Rectangle {
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            width: parent.width * row.modelData.fraction
            radius: 8
            color: LmsTheme.primary
        }
    }
}
