import QtQuick
import QtQuick.Controls.Basic
import Tarnik.App
import Tarnik.Ui

// The frame around every signed-in page. Its navigator stays on screen while the pages inside
// it change, each new page keyed by the router's page key and brought in with a cross-fade.
AppShell {
    id: frame

    required property AppRouter router
    required property AppServices services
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

    function componentFor(page) {
        switch (page) {
        case AppRouter.SettingsPage:
            return settingsPage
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
        const properties = { pageKey: key }
        if (navigator.depth === 0)
            navigator.push(componentFor(frame.router.page), properties, StackView.Immediate)
        else
            navigator.replace(componentFor(frame.router.page), properties)
    }

    Connections {
        target: frame.router
        function onLocationChanged() { frame.showCurrentPage() }
    }
    Component.onCompleted: showCurrentPage()

    FadeContentNavigator {
        id: navigator
        anchors.fill: parent
    }

    Component {
        id: settingsPage
        SettingsPage {
            property string pageKey
            model: frame.services.newSettingsViewModel(this)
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
