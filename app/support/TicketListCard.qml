import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// One ticket of the box: unread mark, subject, the grey meta line and the status chip.
AbstractButton {
    id: card
    required property var ticketId
    required property string subject
    required property string statusLabel
    required property string statusColor
    required property bool unread
    required property string metaLine
    required property string accessibleName

    objectName: "ticketCard"
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    implicitHeight: row.implicitHeight + 24
    Accessible.role: Accessible.Button
    Accessible.name: card.accessibleName
    Accessible.onPressAction: card.clicked()
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()

    background: Rectangle {
        radius: 20
        color: card.unread ? "#F3F9FF" : (card.hovered ? "#FAFBFC" : "white")
        border.width: card.visualFocus ? 2 : 1
        border.color: card.visualFocus ? LmsTheme.primaryContainerForeground
                      : card.unread ? Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.45) : "#E6E8EC"
    }
    contentItem: Item { }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 0

        Rectangle {
            objectName: "unreadDot"
            visible: card.unread
            Layout.rightMargin: 10
            Layout.alignment: Qt.AlignVCenter
            width: 9
            height: 9
            radius: 4.5
            color: "#E11D48"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: card.subject
                elide: Text.ElideRight
                font.family: LmsTheme.fontFamily
                font.pixelSize: 15
                font.weight: card.unread ? Font.Black : Font.ExtraBold
                color: LmsTheme.text
            }
            Text {
                Layout.fillWidth: true
                visible: card.metaLine.length > 0
                text: card.metaLine
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeight: 1.35
                font.family: LmsTheme.fontFamily
                font.pixelSize: 13
                color: LmsTheme.secondaryText
            }
        }
        TicketStatusChip {
            Layout.leftMargin: 10
            Layout.alignment: Qt.AlignVCenter
            label: card.statusLabel
            tone: card.statusColor
        }
        SupportIcon {
            Layout.leftMargin: 6
            Layout.alignment: Qt.AlignVCenter
            name: "chevron-left"
            size: 20
            color: LmsTheme.secondaryText
        }
    }
}
