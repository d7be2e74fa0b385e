import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// A location that names no page, or a malformed id in one.
Rectangle {
    id: page
    required property AppRouter router
    color: LmsTheme.pageBackground

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16
        EmptyState {
            Layout.alignment: Qt.AlignHCenter
            icon: "alert-circle"
            message: "صفحه پیدا نشد"
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            // A path reads left to right inside the right-to-left page.
            text: "\u202A" + page.router.location + "\u202C"
            font: LmsTheme.bodySmall
            color: LmsTheme.secondaryText
        }
        PrimaryButton {
            Layout.alignment: Qt.AlignHCenter
            text: "بازگشت به فهرست دوره‌ها"
            Layout.fillWidth: false
            Layout.preferredWidth: 260
            callback: function() { page.router.go("/catalog") }
        }
    }
}
