import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Tarnik.App
import Tarnik.Ui

// The window's root. Until the pages arrive, each location shows its heading.
ApplicationWindow {
    id: root

    required property AppRouter router
    required property AppServices services

    visible: false
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    // The Basic style takes its colours and font from the theme.
    font: LmsTheme.bodyMedium
    palette.window: LmsTheme.pageBackground
    palette.windowText: LmsTheme.text
    palette.base: LmsTheme.surface
    palette.alternateBase: LmsTheme.pageBackground
    palette.text: LmsTheme.text
    palette.placeholderText: LmsTheme.surfaceVariantForeground
    palette.button: LmsTheme.primary
    palette.buttonText: LmsTheme.primaryForeground
    palette.highlight: LmsTheme.primary
    palette.highlightedText: LmsTheme.primaryForeground
    palette.link: LmsTheme.primary
    palette.dark: LmsTheme.primary
    palette.mid: LmsTheme.outline
    palette.midlight: LmsTheme.pageBackground
    palette.light: LmsTheme.surface
    palette.shadow: LmsTheme.shadow
    palette.toolTipBase: LmsTheme.inverseSurface
    palette.toolTipText: LmsTheme.inverseSurfaceForeground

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

    Loader {
        anchors.fill: parent
        active: root.router.page === AppRouter.LoginPage
        sourceComponent: LoginPage {
            model: root.services.newLoginViewModel(this)
        }
    }

    Column {
        visible: root.router.page !== AppRouter.LoginPage
        anchors.centerIn: parent
        spacing: 8

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.headings[root.router.page] ?? ""
            font.pixelSize: 28
            font.weight: Font.Bold
            color: LmsTheme.text
            Accessible.role: Accessible.Heading
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            // A path reads left to right inside the right-to-left page.
            text: "\u202A" + root.router.location + "\u202C"
            font.pixelSize: 14
            color: LmsTheme.secondaryText
        }
    }
}
