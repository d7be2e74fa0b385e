import QtQuick
import QtQuick.Controls.Basic
import Tarnik.Ui

// The way back to the ticket box, at the start side of the conversation and the form.
AbstractButton {
    id: bar
    objectName: "ticketBackBar"
    text: "صندوق تیکت‌ها"
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 36
    Accessible.role: Accessible.Button
    Accessible.name: "بازگشت به صندوق تیکت‌ها"
    Accessible.onPressAction: bar.clicked()
    Keys.onReturnPressed: bar.clicked()
    Keys.onEnterPressed: bar.clicked()

    background: Rectangle {
        radius: 10
        color: bar.hovered ? Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.08) : "transparent"
        border.width: bar.visualFocus ? 2 : 0
        border.color: LmsTheme.primaryContainerForeground
    }
    contentItem: Item { }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        // Points to the reading start, which is the right in this window.
        SupportIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow-back"
            size: 18
            color: LmsTheme.primary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: bar.text
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
            color: LmsTheme.primary
        }
    }
}
