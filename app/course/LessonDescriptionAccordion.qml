import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.Ui

// A lesson's description behind a "توضیحات" header, closed at first; no lines or borders.
// `toggled` tells the page, which reopens it after the outline is rebuilt.
ColumnLayout {
    id: root
    property string description
    property bool expanded: false
    // Names the header for a screen reader, where every lesson has one.
    property string lessonTitle

    signal toggled(bool expanded)

    function toggle() {
        root.expanded = !root.expanded
        root.toggled(root.expanded)
    }

    spacing: 0

    AbstractButton {
        id: header
        Layout.fillWidth: true
        implicitHeight: 36
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: (root.expanded ? "بستن توضیحات جلسه‌ی " : "توضیحات جلسه‌ی ") + root.lessonTitle
        Accessible.onPressAction: clicked()
        onClicked: root.toggle()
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
            FocusRing { shown: header.visualFocus; gap: 0; itemRadius: 8 }
        }
    }
    HtmlDescription {
        id: body
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.bottomMargin: 12
        visible: root.expanded && !body._shown.empty
        description: root.description
    }
}
