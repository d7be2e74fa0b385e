import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Player
import Tarnik.Ui

// The frame around every signed-in page. Its navigator stays on screen while the pages inside
// it change, each new page keyed by the router's page key and brought in with a cross-fade.
AppShell {
    id: frame

    required property AppRouter router
    required property AppServices services
    // The window's root, which pushes full-screen pages above the shell.
    required property var host
    readonly property StudentShellModel model: services.newShellModel(frame)

    destinations: model.destinations
    selectedIndex: model.selectedIndex
    heading: model.heading
    userName: model.userName
    roleLabel: model.roleLabel
    avatarUrl: model.avatarUrl
    searchEnabled: model.searchEnabled
    searchText: model.searchText
    hasBack: model.hasBack
    versionLine: model.versionLine
    creditText: model.creditText
    creditUrl: model.creditUrl

    onDestinationChosen: position => model.select(position)
    onSearchEdited: text => model.search(text)
    onSearchCleared: model.clearSearch()
    onBackRequested: model.goBack()
    onProfileRequested: model.openProfile()
    onLogoutRequested: model.logout()

    // Gives the keyboard to the page area, whose name is the page's title: after signing in, a
    // screen reader then says where the student is.
    function focusPage() {
        navigator.forceActiveFocus()
    }

    function componentFor(page) {
        switch (page) {
        case AppRouter.SettingsPage:
            return settingsPage
        case AppRouter.CatalogPage:
            return catalogPage
        case AppRouter.CourseDetailPage:
            return coursePage
        case AppRouter.PaymentsPage:
            return paymentsPage
        case AppRouter.StatsPage:
            return statsPage
        case AppRouter.MeetingsPage:
            return meetingsPage
        case AppRouter.LibraryPage:
            return libraryPage
        case AppRouter.BookmarksPage:
            return bookmarksPage
        case AppRouter.NotesPage:
            return notesPage
        case AppRouter.SupportPage:
            return supportPage
        case AppRouter.NewTicketPage:
            return newTicketPage
        case AppRouter.TicketDetailPage:
            return ticketPage
        default:
            return placeholderPage
        }
    }

    function showCurrentPage() {
        if (!frame.router.inShell)
            return
        const key = frame.router.pageKey
        if (navigator.currentItem && navigator.currentItem.pageKey === key)
            return
        // A page takes its route's values once, when it is made: the router moves on while the
        // page fades out, and a page must not be made again for the next route's values.
        const properties = { pageKey: key }
        if (frame.router.page === AppRouter.CourseDetailPage)
            Object.assign(properties, { courseId: frame.router.courseId, lessonParam: frame.router.lessonParam,
                                        startParam: frame.router.startParam })
        else if (frame.router.page === AppRouter.TicketDetailPage)
            properties.ticketId = frame.router.ticketId
        if (navigator.depth === 0) {
            // The first page: the shell gives it the keyboard, and its title is read from there.
            navigator.push(componentFor(frame.router.page), properties, StackView.Immediate)
            return
        }
        navigator.replace(componentFor(frame.router.page), properties)
        // A page chosen from the sidebar leaves the keyboard there: its title is read out, as it
        // is for a page that takes the keyboard.
        if (!navigator.activeFocus) {
            pageTitleNotice.text = ""
            Qt.callLater(() => pageTitleNotice.text = frame.model.heading)
        }
    }
    SpokenNotice { id: pageTitleNotice }

    Connections {
        target: frame.router
        function onLocationChanged() { frame.showCurrentPage() }
    }
    Component.onCompleted: showCurrentPage()

    // The server was not reached at start: the pages come from the cache until it answers.
    Rectangle {
        id: offlineNotice
        objectName: "offlineNotice"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        // Hidden out of the window (see "Announcers" in ACCESSIBILITY.md).
        visible: frame.model.offlineNotice.length > 0 && Window.window !== null
        height: visible ? noticeRow.implicitHeight + 16 : 0
        radius: 12
        color: "#FFF7E6"
        // Read out when it appears, as a notification is.
        Accessible.role: Accessible.Notification
        Accessible.name: noticeText.text

        RowLayout {
            id: noticeRow
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
            PageIcon {
                name: "cloud-off"
                size: 20
                color: "#B45309"
            }
            Text {
                id: noticeText
                Layout.fillWidth: true
                text: frame.model.offlineNotice + " صفحه‌ها از آخرین بارگیری روی همین دستگاه نشان داده می‌شوند."
                wrapMode: Text.Wrap
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.bodySmall.pixelSize
                color: "#92400E"
            }
            TonalButton {
                objectName: "retryConnection"
                text: "تلاش دوباره"
                Accessible.name: "تلاش دوباره برای اتصال به سرور"
                onClicked: frame.model.retryConnection()
            }
        }
    }

    FadeContentNavigator {
        id: navigator
        // The focus rests here when a page is replaced: a screen reader then says the page's title.
        Accessible.name: frame.model.heading
        anchors.top: offlineNotice.bottom
        anchors.topMargin: offlineNotice.visible ? 12 : 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    Component {
        id: settingsPage
        SettingsPage {
            property string pageKey
            model: frame.services.newSettingsViewModel(this)
        }
    }
    Component {
        id: statsPage
        StatsPage {
            property string pageKey
            model: frame.services.newStatsViewModel(this)
        }
    }
    Component {
        id: meetingsPage
        MeetingsPage {
            property string pageKey
            model: frame.services.newMeetingsViewModel(this)
        }
    }
    Component {
        id: libraryPage
        MyCoursesPage {
            id: library
            property string pageKey
            model: frame.services.newMyCoursesViewModel(this)
            Binding { target: library.model; property: "searchText"; value: frame.services.shellState.searchText }
            Binding { target: library.model; property: "filter"; value: frame.services.shellState.libraryFilter }
            Connections {
                target: library.model
                function onFilterSelected(filter) { frame.services.shellState.libraryFilter = filter }
            }
        }
    }
    Component {
        id: bookmarksPage
        BookmarksPage {
            id: bookmarks
            property string pageKey
            model: frame.services.newBookmarksViewModel(this)
        }
    }
    Component {
        id: notesPage
        NotesPage {
            id: notes
            property string pageKey
            model: frame.services.newNotesViewModel(this)
        }
    }
    Component {
        id: supportPage
        SupportPage {
            id: support
            property string pageKey
            model: frame.services.newSupportPageViewModel(this)
        }
    }
    Component {
        id: newTicketPage
        NewTicketPage {
            id: newTicket
            property string pageKey
            model: frame.services.newNewTicketViewModel(this)
        }
    }
    Component {
        id: ticketPage
        TicketDetailPage {
            id: ticket
            property string pageKey
            property real ticketId
            model: frame.services.newTicketConversationViewModel(this, ticketId)
            recorder: frame.services.newVoiceRecorder(this)
        }
    }
    Component {
        id: catalogPage
        CatalogPage {
            id: catalog
            property string pageKey
            model: frame.services.newCatalogViewModel(this)
            Binding { target: catalog.model; property: "searchText"; value: frame.services.shellState.searchText }
            Binding { target: catalog.model; property: "filter"; value: frame.services.shellState.catalogFilter }
            Connections {
                target: catalog.model
                function onFilterSelected(filter) { frame.services.shellState.catalogFilter = filter }
            }
        }
    }
    Component {
        id: coursePage
        CourseDetailPage {
            id: course
            property string pageKey
            property real courseId
            property var lessonParam
            property var startParam
            services: frame.services
            model: frame.services.newCourseDetailViewModel(this, courseId, lessonParam, startParam)
            Binding { target: frame.services.shellState; property: "courseCrumbTitle"; value: course.model.heading }
            Connections {
                target: course.model
                function onOpenPlayerRequested(inputs) {
                    frame.host.pushFullScreen(securePlayer, { inputs: inputs,
                                                          closedAction: () => course.model.reload() })
                }
            }
            onOpenPdfRequested: inputs => {
                const viewer = frame.host.pushFullScreen(pdfViewer, { inputs: inputs })
            }
        }
    }
    Component {
        id: paymentsPage
        PaymentsPage {
            property string pageKey
            model: frame.services.newPaymentsViewModel(this)
        }
    }
    Component {
        id: securePlayer
        SecurePlayerPage {
            id: player
            property playerPageInputs inputs
            model: frame.services.newSecurePlayerPageModel(player, inputs)
            marks: frame.services.newForensicMarks(player, inputs)
        }
    }
    Component {
        id: pdfViewer
        CoursePdfViewerPage {
            id: viewer
            property pdfViewerInputs inputs
            model: frame.services.newCoursePdfViewerViewModel(this, viewer.inputs)
            onCloseRequested: frame.host.popFullScreen()
        }
    }
    Component {
        id: placeholderPage
        Item {
            property string pageKey
            EmptyState {
                anchors.centerIn: parent
                width: parent.width
                icon: "inbox"
                message: frame.model.heading
            }
        }
    }
}
