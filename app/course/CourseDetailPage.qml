import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The page of one course inside the shell. The shell shows `model.heading`, pushes the player
// on `model.openPlayerRequested` (and calls `model.reload()` when it closes), the PDF viewer on
// `openPdfRequested`; the view model goes to other locations through the router itself.
Item {
    id: page
    required property CourseDetailViewModel model
    required property AppServices services

    signal openPdfRequested(var inputs)

    Component.onCompleted: {
        // The first build while the window is active counts as a return to the application.
        if (Qt.application.state === Qt.ApplicationActive)
            page.model.applicationBecameActive()
    }
    Component.onDestruction: page.model.leave()

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                page.model.applicationBecameActive()
        }
    }
    Connections {
        target: page.model
        function onCallBookingPromptRequested(courseId) { prompt.promptCallBookingAfterPurchase(courseId) }
    }

    PageState {
        anchors.fill: parent
        loading: page.model.loading
        // Once the course is shown, a failed action's sentence is the summary card's.
        errorText: page.model.errorText
        retryName: "تلاش دوباره برای بارگذاری دوره"
        onRetryRequested: page.model.reload()

        Loader {
            anchors.fill: parent
            active: page.model.hasCourse
            sourceComponent: CourseOutline {
                model: page.model
                services: page.services
                snack: snackBar
                openPdfAction: (inputs) => page.openPdfRequested(inputs)
            }
        }
    }

    CallBookingPrompt {
        id: prompt
        services: page.services
        snack: snackBar
    }
    LmsSnackBar { id: snackBar }
}
