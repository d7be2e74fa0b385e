pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// My courses inside the shell: the owned courses with their progress, filtered by the chips
// and the shell's search. Opens at once from the cache; refreshed by its button, F5 or a pull.
Item {
    id: page
    required property MyCoursesViewModel model

    Shortcut {
        sequences: ["F5", StandardKey.Refresh]
        onActivated: page.model.reload()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        // Shown over the list and over an empty result, so the student can widen the filter.
        RowLayout {
            Layout.fillWidth: true
            visible: !page.model.loading && page.model.errorText.length === 0 && !page.model.nothingBought
            spacing: 8

            BrowseFilterBar {
                Layout.fillWidth: true
                selected: page.model.filter
                filters: page.model.filters
                action: (value) => page.model.selectFilter(value)
            }
            IconButton {
                objectName: "myCoursesRefresh"
                iconName: "refresh"
                tip: "به‌روزرسانی فهرست دوره‌های من"
                enabled: !page.model.refreshing
                onClicked: page.model.reload()
            }
        }

        // The cached list is on screen: say so, so the student knows it may be behind.
        Rectangle {
            Layout.fillWidth: true
            visible: page.model.fromCache && !page.model.loading && page.model.errorText.length === 0
            implicitHeight: notice.implicitHeight + 16
            radius: 12
            color: "#FFF7E6"
            Accessible.role: Accessible.StaticText
            Accessible.name: page.model.cacheNotice

            RowLayout {
                id: notice
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8
                PageIcon {
                    name: "cloud-off"
                    size: 20
                    color: "#B45309"
                }
                Text {
                    Layout.fillWidth: true
                    text: page.model.cacheNotice
                    wrapMode: Text.Wrap
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.bodySmall.pixelSize
                    color: "#92400E"
                }
            }
        }

        PageState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            loading: page.model.loading
            errorText: page.model.errorText
            empty: page.model.empty
            emptyIcon: page.model.emptyIcon
            emptyMessage: page.model.emptyMessage
            retryName: "تلاش دوباره برای بارگذاری دوره‌های من"
            onRetryRequested: page.model.reload()

            PullRefreshListView {
                id: list
                objectName: "myCoursesList"
                scrollBarName: "نوار پیمایش دوره‌های من"
                anchors.fill: parent
                model: page.model.courses
                spacing: 10
                bottomMargin: 12
                keyNavigationEnabled: true
                activeFocusOnTab: true
                refreshing: page.model.refreshing
                onRefreshRequested: page.model.reload()
                Accessible.role: Accessible.List
                Accessible.name: "فهرست دوره‌های من"

                delegate: CourseListRow {
                    width: ListView.view.width
                    // The arrow keys move focus along the list from wherever Tab brought it.
                    focus: ListView.isCurrentItem
                    onActiveFocusChanged: if (activeFocus) ListView.view.currentIndex = index
                    openAction: (courseId) => page.model.openCourse(courseId)
                }
            }
        }
    }
}
