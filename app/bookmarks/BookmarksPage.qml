pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tarnik.App
import Tarnik.Ui

// The bookmarked lessons and chapters of every course, in the server's order.
Item {
    id: page
    required property BookmarksViewModel model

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
        emptyIcon: "bookmark"
        emptyMessage: page.model.emptyMessage
        retryName: "تلاش دوباره برای بارگذاری نشان‌ها"
        onRetryRequested: page.model.reload()

        ListView {
            id: list
            objectName: "bookmarksList"
            anchors.fill: parent
            model: page.model.bookmarks
            spacing: 10
            bottomMargin: 12
            clip: true
            keyNavigationEnabled: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش نشان‌ها" }
            Accessible.role: Accessible.List
            Accessible.name: "فهرست نشان‌ها"

            delegate: BookmarkRow {
                width: ListView.view.width
                // The arrow keys move focus along the list from wherever Tab brought it.
                focus: ListView.isCurrentItem
                onActiveFocusChanged: if (activeFocus) ListView.view.currentIndex = index
                openAction: (row) => page.model.open(row)
                removeAction: (row) => page.model.remove(row)
            }
        }
    }
}
