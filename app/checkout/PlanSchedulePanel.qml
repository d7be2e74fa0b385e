import QtQuick
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// When each part of the chosen plan is due, or the single amount.
Rectangle {
    id: root
    property string heading
    property var rows: []
    property string amount

    implicitHeight: content.implicitHeight + 16
    radius: 10
    color: "#F3F4F6"
    border.color: "#E5E7EB"
    Accessible.role: Accessible.Grouping
    Accessible.name: root.rows.length > 0 ? root.heading : root.heading + " " + root.amount + " تومان"

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 4

        Text {
            visible: root.rows.length > 0
            Layout.bottomMargin: 2
            text: root.heading
            font.family: LmsTheme.fontFamily
            font.pixelSize: 11
            font.weight: Font.Bold
            color: "#6B7280"
        }
        Repeater {
            model: root.rows
            delegate: RowLayout {
                required property scheduleRow modelData
                Layout.fillWidth: true
                spacing: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.due + ": " + modelData.amount + " تومان"
                Text {
                    text: parent.modelData.position
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.ExtraBold
                    color: "#1294F2"
                }
                Text {
                    Layout.fillWidth: true
                    text: parent.modelData.due
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 11
                    color: LmsTheme.text
                }
                Text {
                    text: parent.modelData.amount
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.ExtraBold
                    color: LmsTheme.text
                }
            }
        }
        ColumnLayout {
            visible: root.rows.length === 0
            Layout.alignment: Qt.AlignHCenter
            spacing: 0
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: root.heading
                font.family: LmsTheme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Bold
                color: "#6B7280"
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                text: root.amount
                font.family: LmsTheme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Black
                color: LmsTheme.text
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "تومان"
                font.family: LmsTheme.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: "#6B7280"
            }
        }
    }
}
