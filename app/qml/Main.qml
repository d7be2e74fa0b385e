import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Tarnik.App

// The window's root. Until the pages arrive, each location shows its heading.
ApplicationWindow {
    id: root

    required property AppRouter router

    visible: false
    color: "#EFF1F6"
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    readonly property var headings: ({
        [AppRouter.LoginPage]: "ورود",
        [AppRouter.CatalogPage]: "دوره‌ها",
        [AppRouter.LibraryPage]: "دوره‌های من",
        [AppRouter.BookmarksPage]: "نشان‌ها",
        [AppRouter.NotesPage]: "یادداشت‌ها",
        [AppRouter.MeetingsPage]: "جلسات",
        [AppRouter.SupportPage]: "پشتیبانی",
        [AppRouter.NewTicketPage]: "تیکت جدید",
        [AppRouter.TicketDetailPage]: "تیکت",
        [AppRouter.StatsPage]: "آمار",
        [AppRouter.SettingsPage]: "تنظیمات",
        [AppRouter.PaymentsPage]: "پرداخت‌ها",
        [AppRouter.CourseDetailPage]: "دوره",
        [AppRouter.ErrorPage]: "صفحه پیدا نشد"
    })

    Column {
        anchors.centerIn: parent
        spacing: 8

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.headings[root.router.page] ?? ""
            font.pixelSize: 28
            font.weight: Font.Bold
            color: "#1C1D21"
            Accessible.role: Accessible.Heading
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            // A path reads left to right inside the right-to-left page.
            text: "\u202A" + root.router.location + "\u202C"
            font.pixelSize: 14
            color: "#6B7280"
        }
    }
}
