import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The online meetings scheduled for the student, each with its join button.
Item {
    id: page
    required property MeetingsViewModel model

    PageState {
        anchors.fill: parent
        loading: page.model.loading
        errorText: page.model.errorText
        empty: page.model.empty
        emptyIcon: "video-call"
        emptyMessage: page.model.emptyMessage
        retryName: "تلاش دوباره برای بارگذاری جلسات آنلاین"
        onRetryRequested: page.model.reload()

        ListView {
            id: list
            anchors.fill: parent
            model: page.model.meetings
            spacing: 8
            clip: true
            bottomMargin: 16
            topMargin: 4
            keyNavigationEnabled: false
            ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش جلسات آنلاین" }

            delegate: MeetingCard {
                width: ListView.view.width
                joinLabel: page.model.joinLabel
                onJoinRequested: (row) => page.model.join(row)
            }
        }
    }
}
