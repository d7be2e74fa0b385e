import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// One ticket's conversation: subject, status and course, the status buttons, the messages with
// the newest in view, and the composer while the ticket takes replies.
Item {
    id: page
    required property TicketConversationViewModel model
    required property VoiceRecorder recorder

    // The keyboard stays in the composer after a reply: that it went is read out.
    SpokenNotice { text: page.model.sentNotice }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TicketBackBar {
            onClicked: page.model.goBack()
        }

        PageState {
            Layout.topMargin: 12
            Layout.fillWidth: true
            Layout.fillHeight: true
            loading: page.model.loading
            errorText: page.model.errorText
            retryName: "تلاش دوباره برای بارگذاری گفت‌وگوی تیکت"
            onRetryRequested: page.model.reload()

            ListView {
                id: list
                objectName: "conversation"
                anchors.fill: parent
                clip: true
                model: page.model.messages
                keyNavigationEnabled: false
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش گفت‌وگوی تیکت" }

                header: Column {
                    width: ListView.view.width
                    spacing: 0
                    Text {
                        width: parent.width
                        text: page.model.subject
                        wrapMode: Text.Wrap
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: 22
                        font.weight: Font.ExtraBold
                        color: LmsTheme.text
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Item { width: 1; height: 8 }
                    Flow {
                        width: parent.width
                        spacing: 8
                        TicketStatusChip {
                            objectName: "ticketStatus"
                            label: page.model.statusLabel
                            tone: page.model.statusColor || "#22C55E"
                        }
                        Chip {
                            visible: page.model.courseTitle.length > 0
                            text: page.model.courseTitle
                        }
                    }
                    Item { width: 1; height: 12 }
                    Flow {
                        width: parent.width
                        spacing: 8
                        SupportButton {
                            objectName: "closeTicketButton"
                            visible: page.model.canAnswer
                            enabled: !page.model.busy
                            text: "بستن تیکت"
                            Accessible.name: "بستن تیکت " + page.model.subject
                            onClicked: page.model.closeTicket()
                        }
                        SupportButton {
                            objectName: "archiveTicketButton"
                            visible: page.model.canAnswer
                            enabled: !page.model.busy
                            text: "بایگانی تیکت"
                            Accessible.name: "بایگانی تیکت " + page.model.subject
                            onClicked: page.model.archiveTicket()
                        }
                        SupportButton {
                            objectName: "reopenTicketButton"
                            visible: !page.model.canAnswer
                            enabled: !page.model.busy
                            text: "باز کردن دوباره"
                            Accessible.name: "باز کردن دوبارهٔ تیکت " + page.model.subject
                            onClicked: page.model.reopenTicket()
                        }
                    }
                    Item { width: 1; height: 16 }
                }

                delegate: TicketMessageBubble {
                    required property int index
                    width: ListView.view.width
                    player: page.model.messages.playerAt(index)
                }

                footer: Column {
                    width: ListView.view.width
                    visible: page.model.actionError.length > 0
                    topPadding: 8
                    AppErrorText {
                        width: parent.width
                        message: page.model.actionError
                    }
                }

                // The newest message stays in view when the list first fills and when messages change.
                function keepNewestInView() {
                    Qt.callLater(() => list.positionViewAtEnd())
                }
                onCountChanged: keepNewestInView()
                Connections {
                    target: page.model.messages
                    function onModelReset() { list.keepNewestInView() }
                }
            }
        }

        TicketComposer {
            Layout.topMargin: 8
            Layout.fillWidth: true
            visible: page.model.loaded && page.model.canAnswer
            model: page.model
            recorder: page.recorder
        }
    }
}
