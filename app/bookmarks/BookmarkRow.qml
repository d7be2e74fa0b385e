import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// One bookmarked lesson or chapter: its icon, title and where it is; the row opens the course,
// the filled bookmark removes it.
AbstractButton {
    id: root
    required property int index
    required property string title
    required property string subtitle
    required property bool isLesson
    required property string removeName
    property var openAction: null
    property var removeAction: null

    implicitHeight: row.implicitHeight + 20
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: (isLesson ? "جلسهٔ " : "فصل ") + title + (subtitle.length > 0 ? "، " + subtitle : "")
    Accessible.onPressAction: clicked()
    onClicked: if (typeof openAction === "function") openAction(index)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onDeletePressed: if (typeof removeAction === "function") removeAction(index)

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
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 14

            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 22
                color: Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.15)
                PageIcon {
                    anchors.centerIn: parent
                    name: root.isLesson ? "play-circle" : "book"
                    size: 22
                    color: "#0B7AD4"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: root.title
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.bodyLarge.pixelSize
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    color: LmsTheme.text
                }
                Text {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: root.subtitle
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.bodySmall.pixelSize
                    elide: Text.ElideRight
                    color: "#6B7280"
                }
            }
            IconButton {
                objectName: "removeBookmark"
                iconName: "bookmark-filled"
                iconColor: LmsTheme.primary
                tip: "حذف"
                Accessible.name: root.removeName
                onClicked: if (typeof root.removeAction === "function") root.removeAction(root.index)
            }
        }
    }
}
