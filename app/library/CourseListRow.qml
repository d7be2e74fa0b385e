import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// One owned course: cover, title, the library's progress line and bar, a chevron forward.
// The whole row is one tap target.
AbstractButton {
    id: root
    required property int index
    required property int courseId
    required property string title
    required property string subtitle
    required property string coverUrl
    required property bool owned
    required property int percent
    property var openAction: null

    implicitHeight: Math.max(row.implicitHeight, 72) + 20
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: title + "، " + subtitle + (owned ? "، پیشرفت " + percent + "٪" : "")
    Accessible.onPressAction: clicked()
    onClicked: if (typeof openAction === "function") openAction(courseId)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 20
        color: root.hovered ? "#FAFBFF" : "white"
        border.width: root.visualFocus ? 2 : 0
        border.color: LmsTheme.primary
    }

    contentItem: Item {
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 16

            CourseCoverFrame {
                Layout.preferredWidth: 128
                Layout.alignment: Qt.AlignVCenter
                width: 128
                url: root.coverUrl
                cornerRadius: 10
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 0

                Text {
                    Layout.fillWidth: true
                    text: root.title
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.titleMedium.pixelSize
                    font.weight: Font.Bold
                    lineHeight: 1.25
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: LmsTheme.text
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    text: root.subtitle
                    visible: text.length > 0
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.bodySmall.pixelSize
                    color: "#6B7280"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                CourseProgressBar {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    visible: root.owned
                    barHeight: 6
                    percent: root.percent
                }
            }
            PageIcon {
                Layout.alignment: Qt.AlignVCenter
                name: "chevron-left"
                size: 22
                color: LmsTheme.outline
            }
        }
    }
}
