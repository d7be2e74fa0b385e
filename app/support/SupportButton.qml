import QtQuick
import QtQuick.Controls.Basic
import Tarnik.Ui

// The support pages' compact button: filled in primary or outlined, with an optional icon.
Button {
    id: root
    property string iconName
    property bool filled: false
    property bool loading: false

    focusPolicy: Qt.StrongFocus
    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    font.family: LmsTheme.fontFamily
    font.pixelSize: 14
    font.weight: Font.Bold
    Accessible.role: Accessible.Button
    Accessible.name: text
    // Qt 6.4's controls ignore a screen reader's press; here it does what a click does.
    Accessible.onPressAction: if (root.enabled) root.clicked()
    Keys.onReturnPressed: if (root.enabled) root.clicked()
    Keys.onEnterPressed: if (root.enabled) root.clicked()

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: Math.max(row.implicitHeight, 22)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            visible: !root.loading
            SupportIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.iconName.length > 0
                name: root.iconName
                size: 18
                color: root.filled ? "white" : LmsTheme.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                font: root.font
                color: root.filled ? "white" : LmsTheme.primary
            }
        }
        LmsSpinner {
            anchors.centerIn: parent
            visible: root.loading
            size: 18
            strokeWidth: 2
            color: root.filled ? "white" : LmsTheme.primary
        }
    }
    background: Rectangle {
        implicitHeight: 42
        radius: 12
        opacity: root.enabled || root.loading ? 1 : 0.5
        color: root.filled ? (root.down ? Qt.darker(LmsTheme.primary, 1.12) : root.hovered ? Qt.darker(LmsTheme.primary, 1.05) : LmsTheme.primary)
                           : (root.down ? Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.12)
                              : root.hovered ? Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.06) : "white")
        border.width: root.visualFocus ? 2 : (root.filled ? 0 : 1)
        border.color: root.visualFocus ? LmsTheme.primaryContainerForeground : Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.5)
    }
}
