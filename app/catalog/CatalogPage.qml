import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The catalogue inside the shell: filter chips over the course cards. The shell binds the
// model's `searchText` and `filter` and follows `filterSelected`; the model opens a course
// through the router itself.
Item {
    id: page
    required property CatalogViewModel model

    // Once, after the first frame: the catalogue opens on every course.
    Component.onCompleted: Qt.callLater(() => page.model.resetFilter())

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        // The chips stay over an empty result, so the student can widen the filter.
        BrowseFilterBar {
            Layout.fillWidth: true
            visible: !page.model.loading && page.model.errorText.length === 0
            selected: page.model.filter
            filters: page.model.filters
            action: (value) => page.model.selectFilter(value)
        }
        PageState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            loading: page.model.loading
            errorText: page.model.errorText
            empty: page.model.empty
            emptyIcon: page.model.emptyIcon
            emptyMessage: page.model.emptyMessage
            retryName: "تلاش دوباره برای بارگذاری فهرست دوره‌ها"
            onRetryRequested: page.model.reload()

            CourseShowcase {
                anchors.fill: parent
                model: page.model.courses
                openAction: (courseId) => page.model.openCourse(courseId)
            }
        }
    }
}
