import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Tarnik.App
import Tarnik.Ui

// The window's root: the login page or the student's shell, with full-screen pages pushed above.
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

    // Full-screen pages (the player, the PDF viewer) go above the login page or the shell.
    function pushFullScreen(component, properties) {
        if (rootStack.depth === 1)
            focusBeforeFullScreen = root.activeFocusItem
        return rootStack.push(component, properties)
    }
    // The control that opened a full-screen page has the keyboard again when the page closes, so
    // that a screen reader says where the student is; if it has gone, the shell's page has it.
    property Item focusBeforeFullScreen: null
    function returnFocusFromFullScreen() {
        const before = focusBeforeFullScreen
        focusBeforeFullScreen = null
        if (rootStack.depth > 1)
            return
        if (before && before.visible && before.enabled)
            before.forceActiveFocus(Qt.OtherFocusReason)
        else if (shellLoader.item)
            shellLoader.item.focusPage()
    }
    function popFullScreen() {
        if (rootStack.depth > 1)
            rootStack.pop()
    }

    StackView {
        id: rootStack
        anchors.fill: parent
        // Named after the full-screen page on top (the lesson, the file), else the program: a
        // screen reader says it when the focus enters a new page instead of a bare role.
        Accessible.name: currentItem && currentItem.pageTitle ? currentItem.pageTitle : root.title
        // After the StackView has placed its own focus.
        onDepthChanged: if (depth === 1) Qt.callLater(root.returnFocusFromFullScreen)
        initialItem: Item {
            Loader {
                anchors.fill: parent
                active: root.router.page === AppRouter.LoginPage
                sourceComponent: LoginPage {
                    model: root.services.newLoginViewModel(this)
                }
            }
            Loader {
                id: shellLoader
                // The shell and its pages are compiled when the student first reaches them, so
                // the login page does not wait for them.
                readonly property bool wanted: root.router.inShell
                function follow() {
                    if (wanted && !item)
                        setSource(Qt.resolvedUrl("../shell/StudentShell.qml"),
                                  { "router": root.router, "services": root.services, "host": root })
                    else if (!wanted)
                        source = ""
                }
                anchors.fill: parent
                onLoaded: Qt.callLater(item.focusPage)
                onWantedChanged: follow()
                Component.onCompleted: follow()
            }
            Loader {
                anchors.fill: parent
                active: root.router.page === AppRouter.ErrorPage
                sourceComponent: RouteErrorPage {
                    router: root.router
                }
            }
        }
    }

    // Sentences about requests from outside the window, such as a link to no page of the program.
    LmsSnackBar {
        id: notice
    }
    Connections {
        target: root.router
        function onNoticeRequested(message) {
            notice.show(message)
        }
    }

    Loader {
        id: fileDialog
    }
    Connections {
        target: root.services.filePicker
        function onOpenRequested(startFolder) {
            if (!fileDialog.item)
                fileDialog.setSource(Qt.resolvedUrl("ImageFileDialog.qml"), { "picker": root.services.filePicker })
            fileDialog.item.currentFolder = startFolder
            fileDialog.item.open()
        }
    }
}
