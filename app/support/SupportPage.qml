import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The ticket box: the contact card, the filters and the student's tickets, refreshed while shown.
Item {
    id: page
    required property SupportPageViewModel model

    Binding {
        target: page.model
        property: "active"
        value: page.visible
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش تیکت‌های پشتیبانی" }

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 0

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                visible: page.model.contactLoading
                PageBodyLoading { anchors.centerIn: parent }
            }
            AppErrorText {
                Layout.fillWidth: true
                visible: !page.model.contactLoading && page.model.contactError.length > 0
                message: page.model.contactError
            }
            ContactActionsCard {
                objectName: "contactCard"
                Layout.fillWidth: true
                visible: page.model.contact.loaded
                actions: page.model.contact
                showBlurb: true
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 18
                spacing: 12
                Text {
                    Layout.fillWidth: true
                    text: "صندوق تیکت‌ها"
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 18
                    font.weight: Font.ExtraBold
                    color: LmsTheme.text
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                SupportButton {
                    objectName: "newTicketButton"
                    text: "تیکت جدید"
                    iconName: "plus"
                    filled: true
                    onClicked: page.model.newTicket()
                }
            }

            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 10
                spacing: 8
                Repeater {
                    model: page.model.filters
                    delegate: TicketFilterChip {
                        required property ticketFilterOption modelData
                        text: modelData.label
                        selected: modelData.key === page.model.selectedFilter
                        onClicked: page.model.selectFilter(modelData.key)
                    }
                }
            }

            // The list part of the box: as tall as its cards, else room for the spinner, the
            // failure with its retry, or the empty message.
            PageState {
                id: ticketsState
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.preferredHeight: showsContent ? cards.implicitHeight : 160
                loading: page.model.loading
                errorText: page.model.errorText
                empty: page.model.empty
                emptyIcon: "support"
                emptyMessage: "هنوز تیکتی ندارید."
                retryName: "تلاش دوباره برای بارگذاری تیکت‌ها"
                onRetryRequested: page.model.reload()

                Column {
                    id: cards
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: page.model.tickets
                        delegate: TicketListCard {
                            width: parent.width
                            onClicked: page.model.openTicket(ticketId)
                        }
                    }
                }
            }
        }
    }
}
