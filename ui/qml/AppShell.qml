pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The signed-in frame: the sidebar on the start side and a column with the top bar, the heading
// and the page. Everything it shows comes in as inputs; choices go out as signals.
Rectangle {
    id: shell

    property var destinations: []
    property int selectedIndex: 0
    property string heading
    property string userName
    property string roleLabel
    property string avatarUrl
    property bool searchEnabled: false
    property string searchText
    property bool hasBack: false
    property string versionLine
    property string creditText
    property string creditUrl
    default property alias page: pageArea.data

    signal destinationChosen(int position)
    signal searchEdited(string text)
    signal searchCleared()
    signal backRequested()
    signal profileRequested()
    signal logoutRequested()

    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    // Buttons, not item delegates: Qt 6.4's controls replace the role given to them with their own,
    // and as delegates the entries read as list items instead of buttons to press.
    component ProfileHeader: Button {
        id: header
        Accessible.name: "حساب کاربری " + shell.userName
        // Qt 6.4's controls ignore a screen reader's press; here it does what a click does.
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        focusPolicy: Qt.StrongFocus
        padding: 8
        horizontalPadding: 8
        background: Rectangle {
            radius: 12
            color: header.down ? LmsTheme.pageBackground : header.hovered || header.visualFocus
                                 ? Qt.rgba(0, 0, 0, 0.04) : "transparent"
            FocusRing { shown: header.visualFocus; gap: 0; itemRadius: 12 }
        }
        contentItem: RowLayout {
            spacing: 12
            LmsAvatar {
                radius: 22
                name: shell.userName
                url: shell.avatarUrl
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: shell.userName
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.titleSmall.pixelSize
                    font.weight: Font.Bold
                    color: LmsTheme.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignLeft
                }
                Label {
                    Layout.fillWidth: true
                    text: shell.roleLabel
                    font: LmsTheme.bodySmall
                    color: LmsTheme.secondaryText
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
            }
        }
        onClicked: shell.profileRequested()
    }

    // An entry of the sidebar: a button that says whether its page is the one shown.
    component NavTile: Button {
        id: tile
        property string label
        property string iconName
        property bool selected: false
        property bool showsDot: false
        readonly property color tint: selected ? LmsTheme.primaryForeground : LmsTheme.text

        Accessible.name: label + (showsDot ? "، پیام خوانده‌نشده" : "")
        Accessible.selectable: true
        Accessible.selected: selected
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        focusPolicy: Qt.StrongFocus
        padding: 12
        horizontalPadding: 12
        background: Rectangle {
            radius: 14
            color: tile.selected ? LmsTheme.primary
                                 : tile.down ? Qt.rgba(0, 0, 0, 0.08)
                                 : tile.hovered || tile.visualFocus ? Qt.rgba(0, 0, 0, 0.04) : "transparent"
            Behavior on color { ColorAnimation { duration: 200 } }
            // The list clips: the ring lies on the tile's own edge.
            FocusRing { shown: tile.visualFocus; gap: 0; itemRadius: 14 }
        }
        contentItem: RowLayout {
            spacing: 12
            Item {
                width: 22
                height: 22
                LmsIcon {
                    anchors.centerIn: parent
                    name: tile.iconName
                    size: 22
                    filled: tile.selected
                    cutColor: LmsTheme.primary
                    color: tile.tint
                    Behavior on color { ColorAnimation { duration: 200 } }
                }
                Rectangle {
                    visible: tile.showsDot
                    width: 9
                    height: 9
                    radius: 4.5
                    color: "#E11D48"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.topMargin: -2
                    anchors.rightMargin: -2
                }
            }
            Label {
                Layout.fillWidth: true
                text: tile.label
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.labelLarge.pixelSize
                font.weight: tile.selected ? Font.DemiBold : Font.Medium
                color: tile.tint
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Behavior on color { ColorAnimation { duration: 200 } }
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        LmsCard {
            id: sidebar
            Layout.preferredWidth: 248
            Layout.fillHeight: true
            padding: 16

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                ProfileHeader {
                    Layout.fillWidth: true
                }
                Item { Layout.preferredHeight: 24 }
                ListView {
                    id: navList
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: shell.destinations
                    spacing: 8
                    keyNavigationEnabled: true
                    boundsBehavior: Flickable.StopAtBounds
                    delegate: NavTile {
                        required property var modelData
                        required property int index
                        width: navList.width
                        label: modelData.label
                        iconName: modelData.icon
                        showsDot: modelData.showsDot
                        selected: index === shell.selectedIndex
                        onClicked: shell.destinationChosen(index)
                    }
                }
                NavTile {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    label: "خروج"
                    iconName: "logout"
                    onClicked: shell.logoutRequested()
                }
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    text: shell.versionLine
                    font: LmsTheme.bodySmall
                    color: LmsTheme.secondaryText
                    horizontalAlignment: Text.AlignHCenter
                }
                // A button underneath, drawn as a link: a screen reader takes a focusable label's
                // role from its type and would call it a label, which nobody thinks of pressing.
                AbstractButton {
                    id: credit
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    text: shell.creditText
                    background: null
                    contentItem: Text {
                        text: credit.text
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: LmsTheme.labelSmall.pixelSize
                        font.underline: true
                        color: LmsTheme.primary
                        Accessible.ignored: true
                    }
                    Accessible.name: shell.creditText
                    Accessible.description: shell.creditUrl
                    Accessible.onPressAction: credit.clicked()
                    Keys.onReturnPressed: credit.clicked()
                    Keys.onEnterPressed: credit.clicked()
                    onClicked: Qt.openUrlExternally(shell.creditUrl)
                    FocusRing { shown: credit.visualFocus; gap: 2; itemRadius: 4 }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 16

            LmsCard {
                Layout.fillWidth: true
                padding: 10
                implicitHeight: 64

                RowLayout {
                    anchors.fill: parent
                    spacing: 8

                    ToolButton {
                        id: backButton
                        background: Rectangle {
                            radius: 14
                            color: backButton.hovered ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
                            FocusRing { shown: backButton.visualFocus; itemRadius: 14 }
                        }
                        focusPolicy: Qt.StrongFocus
                        Accessible.onPressAction: clicked()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        visible: shell.hasBack
                        Layout.preferredWidth: 44
                        Layout.preferredHeight: 44
                        Accessible.name: "بازگشت"
                        ToolTip.visible: hovered
                        ToolTip.text: "بازگشت"
                        // Drawn unmirrored: the arrow points right, the way back in this layout.
                        contentItem: LmsIcon { name: "arrow-back"; size: 22; color: LmsTheme.text }
                        onClicked: shell.backRequested()
                    }
                    TextField {
                        id: searchField
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        enabled: shell.searchEnabled
                        placeholderText: "جستجو در دوره‌ها، فصل‌ها و جلسات…"
                        Accessible.name: "جستجو"
                        font: LmsTheme.bodyMedium
                        color: LmsTheme.text
                        // Padding is not mirrored: the search icon sits on the right, the clear button on the left.
                        rightPadding: 40
                        leftPadding: clearButton.visible ? 44 : 12
                        inputMethodHints: Qt.ImhNoPredictiveText
                        background: Rectangle {
                            radius: 14
                            color: LmsTheme.pageBackground
                            opacity: searchField.enabled ? 1 : 0.6
                            border.width: searchField.activeFocus ? 1.5 : 0
                            border.color: LmsTheme.primary
                        }
                        LmsIcon {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            name: "search"
                            size: 20
                            color: LmsTheme.secondaryText
                        }
                        ToolButton {
                            id: clearButton
                            background: Rectangle {
                                radius: 18
                                color: clearButton.hovered ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
                                FocusRing { shown: clearButton.visualFocus; gap: 0; itemRadius: 18 }
                            }
                            focusPolicy: Qt.StrongFocus
                            Accessible.onPressAction: clicked()
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            anchors.right: parent.right
                            anchors.rightMargin: 4
                            anchors.verticalCenter: parent.verticalCenter
                            width: 36
                            height: 36
                            visible: shell.searchEnabled && searchField.text.trim().length > 0
                            Accessible.name: "پاک کردن جستجو"
                            ToolTip.visible: hovered
                            ToolTip.text: "پاک کردن جستجو"
                            contentItem: LmsIcon { name: "close"; size: 18; color: LmsTheme.secondaryText }
                            onClicked: {
                                searchField.text = ""
                                shell.searchEdited("")
                                shell.searchCleared()
                            }
                        }
                        onTextEdited: shell.searchEdited(text)
                        // The field keeps its own text; the shell's value only replaces it when it
                        // differs, and leaving a browse page empties it.
                        function follow() {
                            if (!shell.searchEnabled) {
                                if (text.length > 0)
                                    text = ""
                            } else if (shell.searchText !== text) {
                                text = shell.searchText
                                cursorPosition = text.length
                            }
                        }
                        Component.onCompleted: follow()
                        Connections {
                            target: shell
                            function onSearchEnabledChanged() { searchField.follow() }
                            function onSearchTextChanged() { searchField.follow() }
                        }
                    }
                }
            }

            Label {
                Layout.fillWidth: true
                text: shell.heading
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.headlineSmall.pixelSize
                font.weight: Font.Bold
                color: LmsTheme.text
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignLeft
                Accessible.role: Accessible.Heading
            }

            Item {
                id: pageArea
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
}
