import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The scrolling body of the course page: summary card, PDFs, the instructor call for an
// owned course, then one block per chapter in the server's order.
ScrollView {
    id: root
    required property CourseDetailViewModel model
    required property AppServices services
    property var snack: null
    property var openPdfAction: null

    contentWidth: availableWidth
    clip: true
    // The content is as wide as the view: no horizontal bar for a screen reader to find.
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش صفحه‌ی دوره" }

    ColumnLayout {
        width: root.availableWidth
        spacing: 0

        CourseSummaryCard {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            model: root.model
        }
        CoursePdfStudentSection {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            services: root.services
            courseId: root.model.courseId
            owned: root.model.owned
            snack: root.snack
            openAction: root.openPdfAction
        }
        Loader {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            active: root.model.owned
            visible: active
            sourceComponent: CourseCallBookingCard {
                services: root.services
                courseId: root.model.courseId
                snack: root.snack
            }
        }
        Item { Layout.preferredHeight: 24 }
        Repeater {
            model: root.model.fasls
            delegate: FaslBlock {
                required property var modelData
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 16
                fasl: modelData
                openAction: (lessonId) => root.model.openLesson(lessonId)
                faslBookmarkAction: (faslId) => root.model.toggleFaslBookmark(faslId)
                lessonBookmarkAction: (lessonId) => root.model.toggleLessonBookmark(lessonId)
                paymentsAction: () => root.model.goToPayments()
                descriptionAction: (lessonId, open) => root.model.setDescriptionOpen(lessonId, open)
            }
        }
        Item { Layout.preferredHeight: 24 }
    }
}
