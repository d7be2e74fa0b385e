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

    ColumnLayout {
        anchors.fill: parent
        spacing: 16
        visible: !page.model.loading && page.model.errorText.length === 0

        BrowseFilterBar {
            Layout.fillWidth: true
            selected: page.model.filter
            filters: page.model.filters
            action: (value) => page.model.selectFilter(value)
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            CourseShowcase {
                anchors.fill: parent
                visible: !page.model.empty
                model: page.model.courses
                openAction: (courseId) => page.model.openCourse(courseId)
            }
            // The kit's empty state, with this page's own search-off icon.
            Column {
                anchors.centerIn: parent
                width: parent.width - 64
                visible: page.model.empty
                spacing: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: page.model.emptyMessage

                PageIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: page.model.emptyIcon
                    size: 56
                    strokeWidth: 1.4
                    color: LmsTheme.outline
                }
                Text {
                    width: parent.width
                    text: page.model.emptyMessage
                    font: LmsTheme.titleMedium
                    color: LmsTheme.text
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
