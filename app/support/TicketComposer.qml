import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The reply box under a conversation: the record button, the text (Ctrl+Enter sends, Enter makes
// a new line) and the send button.
Item {
    id: root
    required property TicketConversationViewModel model
    required property VoiceRecorder recorder

    implicitHeight: box.implicitHeight

    SoftShadow {
        anchors.fill: box
        color: Qt.rgba(0x0B / 255, 0x12 / 255, 0x20 / 255, 0.06)
        radius: 20
        blur: 16
        offsetY: 6
    }
    Rectangle {
        id: box
        width: parent.width
        implicitHeight: row.implicitHeight + 24
        radius: 20
        color: "white"
        border.color: "#D7DCE5"

        RowLayout {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            spacing: 10

            VoiceRecorderButton {
                objectName: "voiceRecorder"
                recorder: root.recorder
                Layout.alignment: Qt.AlignBottom
                // Recording does not wait for a text reply that is being sent.
                onRecorded: (filePath, durationMs) => root.model.sendVoice(filePath, durationMs)
            }
            TicketTextArea {
                id: field
                objectName: "composerField"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBottom
                minLines: 1
                maxLines: 5
                placeholder: "متن پیام — می‌توانید پیام صوتی هم بفرستید"
                accessibleName: "متن پاسخ به تیکت " + root.model.subject
                text: root.model.composerText
                textArea.onTextChanged: if (root.model.composerText !== field.text) root.model.composerText = field.text
                textArea.Keys.onPressed: event => {
                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
                        if (!root.model.busy)
                            root.model.sendText()
                        event.accepted = true
                    }
                }
            }
            SupportButton {
                objectName: "sendReplyButton"
                Layout.alignment: Qt.AlignBottom
                text: "ارسال پاسخ"
                filled: true
                enabled: !root.model.busy
                loading: root.model.busy
                Accessible.name: "ارسال پاسخ به تیکت " + root.model.subject
                onClicked: root.model.sendText()
            }
        }
    }
}
