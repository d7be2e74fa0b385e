import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// One meeting: title, start time, course and description, and the button that joins it.
Rectangle {
    id: card
    required property int index
    required property string title
    required property string timeText
    required property string courseTitle
    required property string description
    required property string joinAccessibleName
    required property string joinError
    property string joinLabel
    signal joinRequested(int row)

    radius: 20
    color: LmsTheme.cardColor
    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 0

        Text {
            Layout.fillWidth: true
            text: card.title
            font.family: LmsTheme.fontFamily
            font.pixelSize: 16
            font.weight: Font.ExtraBold
            color: LmsTheme.text
            wrapMode: Text.Wrap
        }
        // Not stretched: a line of digits would align to the left; placed by the layout it starts
        // on the reading side like the lines around it.
        Text {
            Layout.topMargin: 6
            text: card.timeText
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            color: LmsTheme.secondaryText
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: card.courseTitle.length > 0
            text: card.courseTitle
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            color: LmsTheme.text
            wrapMode: Text.Wrap
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: card.description.length > 0
            text: card.description
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            color: LmsTheme.text
            wrapMode: Text.Wrap
        }
        Button {
            id: join
            objectName: "joinButton"
            Layout.topMargin: 12
            Layout.alignment: Qt.AlignLeft
            text: card.joinLabel
            focusPolicy: Qt.StrongFocus
            leftPadding: 18
            rightPadding: 18
            topPadding: 10
            bottomPadding: 10
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
            Accessible.role: Accessible.Button
            Accessible.name: card.joinAccessibleName
            Accessible.onPressAction: join.clicked()
            Keys.onReturnPressed: join.clicked()
            Keys.onEnterPressed: join.clicked()
            onClicked: card.joinRequested(card.index)

            contentItem: Row {
                spacing: 8
                PageIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "open-in-new"
                    size: 18
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: join.text
                    font: join.font
                    color: "white"
                }
            }
            background: Rectangle {
                implicitHeight: 42
                radius: 12
                color: join.down ? Qt.darker(LmsTheme.primary, 1.12)
                       : join.hovered ? Qt.darker(LmsTheme.primary, 1.05) : LmsTheme.primary
                border.width: join.visualFocus ? 2 : 0
                border.color: LmsTheme.primaryContainerForeground
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 8
            // Hidden out of the window (see "Announcers" in ACCESSIBILITY.md).
            visible: card.joinError.length > 0 && Window.window !== null
            text: card.joinError
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            color: LmsTheme.error
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
