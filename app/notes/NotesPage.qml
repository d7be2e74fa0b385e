pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The student's notes of every course, grouped under the course's title; each note opens its
// lesson at its moment, and is edited or deleted from its menu. F5 or a pull reloads.
Item {
    id: page
    required property NotesViewModel model

    Shortcut {
        sequences: ["F5", StandardKey.Refresh]
        onActivated: page.model.reload()
    }

    AppErrorText {
        id: actionError
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: page.model.actionError.length > 0
        message: page.model.actionError
    }

    PageState {
        anchors.fill: parent
        anchors.topMargin: actionError.visible ? actionError.height + 8 : 0
        loading: page.model.loading
        errorText: page.model.errorText
        empty: page.model.empty
        emptyIcon: "note"
        emptyMessage: page.model.emptyMessage
        retryName: "تلاش دوباره برای بارگذاری یادداشت‌ها"
        onRetryRequested: page.model.reload()

        PullRefreshListView {
            id: list
            objectName: "notesList"
            scrollBarName: "نوار پیمایش یادداشت‌ها"
            anchors.fill: parent
            model: page.model.notes
            bottomMargin: 12
            keyNavigationEnabled: true
            activeFocusOnTab: true
            refreshing: page.model.refreshing
            onRefreshRequested: page.model.reload()
            Accessible.role: Accessible.List
            Accessible.name: "فهرست یادداشت‌ها"
            // Cards of a group sit at the start edge in a column of limited width.
            readonly property real cardWidth: Math.min(width, width >= 900 ? 520 : 720)

            delegate: Column {
                id: entry
                required property int index
                required property string lessonTitle
                required property string moment
                required property string body
                required property string cardName
                required property bool startsGroup
                required property string groupHeading

                width: ListView.view.width
                topPadding: startsGroup && index > 0 ? 20 : 0
                bottomPadding: 10
                // The arrow keys move focus along the list from wherever Tab brought it.
                focus: ListView.isCurrentItem

                Text {
                    visible: entry.startsGroup
                    width: parent.width
                    leftPadding: 4
                    rightPadding: 4
                    topPadding: 2
                    bottomPadding: 10
                    text: entry.groupHeading
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.titleMedium.pixelSize
                    font.weight: Font.ExtraBold
                    color: LmsTheme.text
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                NoteCard {
                    id: card
                    focus: true
                    onActiveFocusChanged: if (activeFocus) entry.ListView.view.currentIndex = entry.index
                    // The start edge, which is the right one in the mirrored layout.
                    anchors.left: parent.left
                    width: list.cardWidth
                    index: entry.index
                    lessonTitle: entry.lessonTitle
                    moment: entry.moment
                    body: entry.body
                    cardName: entry.cardName
                    onVideoRequested: row => page.model.goToVideo(row)
                    // After the menu has closed and handed focus back, so the field keeps it.
                    onEditRequested: row => Qt.callLater(editor.edit, row)
                    onDeleteRequested: row => page.model.deleteNote(row)
                }
            }
        }
    }

    NoteEditDialog {
        id: editor
        model: page.model
    }
}
