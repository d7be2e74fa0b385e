import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// One note: its lesson, the moment as a chip, three lines of the text, and a menu of go to video,
// edit and delete. The card and the chip open the video; the menu key or Shift+F10 opens the menu.
AbstractButton {
    id: root
    required property int index
    required property string lessonTitle
    required property string moment
    required property string body
    required property string cardName
    signal videoRequested(int row)
    signal editRequested(int row)
    signal deleteRequested(int row)

    function openMenu() {
        menu.popup(menuButton, 0, menuButton.height)
    }

    implicitHeight: row.implicitHeight + 20
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: cardName
    Accessible.description: "برای رفتن به ویدیو Enter، برای گزینه‌ها کلید منو"
    Accessible.onPressAction: clicked()
    onClicked: videoRequested(index)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onMenuPressed: openMenu()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            openMenu()
            event.accepted = true
        } else if (event.key === Qt.Key_Delete) {
            deleteRequested(index)
            event.accepted = true
        }
    }

    background: Rectangle {
        radius: 14
        color: root.hovered ? "#F5F8FF" : "#FBFCFF"
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? LmsTheme.primary : "#D8DEE9"
    }

    contentItem: Item {
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 14
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 12

            Rectangle {
                Layout.preferredWidth: 4
                Layout.preferredHeight: 56
                Layout.alignment: Qt.AlignTop
                radius: 4
                color: LmsTheme.primary
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    Layout.fillWidth: true
                    text: root.lessonTitle
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.bodyMedium.pixelSize
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: LmsTheme.text
                }
                AbstractButton {
                    id: chip
                    Layout.topMargin: 6
                    focusPolicy: Qt.NoFocus
                    leftPadding: 9
                    rightPadding: 9
                    topPadding: 4
                    bottomPadding: 4
                    Accessible.role: Accessible.Button
                    Accessible.name: "رفتن به " + root.moment + " از " + root.lessonTitle
                    Accessible.onPressAction: root.videoRequested(root.index)
                    onClicked: root.videoRequested(root.index)
                    contentItem: Text {
                        text: root.moment
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.ExtraBold
                        color: "#0B7AD4"
                    }
                    background: Rectangle {
                        radius: 8
                        color: Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, chip.hovered ? 0.2 : 0.12)
                    }
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    text: root.body
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    lineHeight: 1.45
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.bodyMedium.pixelSize
                    color: "#4B5563"
                }
            }
            IconButton {
                id: menuButton
                Layout.alignment: Qt.AlignTop
                objectName: "noteMenu"
                iconName: "more-vert"
                tip: "گزینه‌ها"
                Accessible.name: "گزینه‌های یادداشت " + root.lessonTitle + " در " + root.moment
                focusPolicy: Qt.NoFocus
                onClicked: root.openMenu()
            }
        }
    }

    Menu {
        id: menu
        PopupFocusReturn { popup: menu }
        font.family: LmsTheme.fontFamily
        MenuItem {
            text: "رفتن به ویدیو"
            Accessible.name: text
            onTriggered: root.videoRequested(root.index)
        }
        MenuItem {
            text: "ویرایش یادداشت"
            Accessible.name: text
            onTriggered: root.editRequested(root.index)
        }
        MenuItem {
            text: "حذف"
            Accessible.name: "حذف یادداشت"
            onTriggered: root.deleteRequested(root.index)
        }
    }
}
