import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.Ui

// A lesson's description behind a "توضیحات" header, closed at first; no lines or borders.
ColumnLayout {
    id: root
    property string description
    property bool expanded: false

    spacing: 0

    AbstractButton {
        id: header
        Layout.fillWidth: true
        implicitHeight: 36
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: root.expanded ? "بستن توضیحات" : "توضیحات"
        onClicked: root.expanded = !root.expanded
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        contentItem: RowLayout {
            spacing: 4
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: "توضیحات"
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.labelLarge.pixelSize
                font.weight: Font.Bold
                color: "#0B7AD4"
            }
            PageIcon {
                Layout.rightMargin: 4
                name: "expand"
                size: 20
                color: "#6B7280"
                rotation: root.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 150 } }
            }
        }
        background: Rectangle {
            color: header.hovered ? Qt.rgba(0, 0, 0, 0.03) : "transparent"
            radius: 8
            border.width: header.visualFocus ? 2 : 0
            border.color: LmsTheme.primary
        }
    }
    HtmlDescription {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.bottomMargin: 12
        visible: root.expanded && !_shown.empty
        description: root.description
    }
}
