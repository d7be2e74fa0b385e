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
        icon: "bookmark"
        message: page.model.emptyMessage
    }

    AppErrorText {
        id: actionError
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: page.model.actionError.length > 0
        message: page.model.actionError
    }

    ListView {
        id: list
        objectName: "bookmarksList"
        anchors.fill: parent
        anchors.topMargin: actionError.visible ? actionError.height + 8 : 0
        visible: !page.model.loading && page.model.errorText.length === 0 && !page.model.empty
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
