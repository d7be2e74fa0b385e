import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The online meetings scheduled for the student, each with its join button.
Item {
    id: page
    required property MeetingsViewModel model

    PageBodyLoading {
        anchors.centerIn: parent
        visible: page.model.loading
    }

    AppErrorText {
        anchors.fill: parent
        anchors.margins: 8
        visible: !page.model.loading && page.model.errorText.length > 0
        message: page.model.errorText
    }

    EmptyState {
        anchors.centerIn: parent
        width: parent.width
        visible: page.model.empty
        icon: "video-call"
        message: page.model.emptyMessage
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: !page.model.loading && page.model.errorText.length === 0 && !page.model.empty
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
