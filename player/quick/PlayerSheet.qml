pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.Ui
import Tarnik.Player

// Below the video: the course's lessons (tab 0) and the notes of the playing lesson (tab 1).
Rectangle {
    id: sheet

    required property SecurePlayerPageModel model
    readonly property int tab: model ? model.sheetTab : 0

    color: "#111827"
    implicitHeight: column.implicitHeight

    // Qt's own tab button, so that a screen reader hears a tab: a role set over another control's
    // is put back to that control's own once accessibility starts.
    component SheetTab: TabButton {
        id: tabButton
        property bool selected: false
        // Which tab shows is `selected`, from the model; pressing does not toggle a state of its own.
        checkable: false
        Layout.fillWidth: true
        implicitHeight: 48
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        Accessible.selectable: true
        Accessible.selected: selected
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: Label {
            text: tabButton.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: tabButton.selected ? "white" : Qt.rgba(1, 1, 1, 0.54)
            font.family: LmsTheme.fontFamily
            font.weight: tabButton.selected ? Font.Bold : Font.Medium
        }
        background: Item {
            Rectangle {
                anchors.bottom: parent.bottom; width: parent.width
                height: tabButton.selected ? 2.5 : 1
                color: tabButton.selected ? "#1294F2" : Qt.rgba(1, 1, 1, 0.12)
            }
            FocusRing { shown: tabButton.visualFocus; gap: 0; itemRadius: 6; onDark: true }
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            Column {
                anchors.centerIn: parent
                spacing: 6
                Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 36; height: 4; radius: 2; color: Qt.rgba(1, 1, 1, 0.24) }
                Label {
                    text: "جلسات و یادداشت‌ها"
                    color: Qt.rgba(1, 1, 1, 0.54)
                    font.family: LmsTheme.fontFamily; font.pixelSize: 12; font.weight: Font.DemiBold
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            SheetTab { text: "جلسات"; selected: sheet.tab === 0; onClicked: sheet.model.sheetTab = 0 }
            SheetTab { text: "یادداشت‌های این جلسه"; selected: sheet.tab === 1; onClicked: sheet.model.sheetTab = 1 }
        }

        // Lessons by chapter: the first row of a chapter carries its title.
        Repeater {
            model: sheet.tab === 0 && sheet.model ? sheet.model.chapters : null
            delegate: ColumnLayout {
                id: lessonRow
                required property string chapterTitle
                required property bool startsChapter
                required property bool isLesson
                required property int lessonId
                required property string title
                required property bool active
                required property bool available
                required property bool free
                Layout.fillWidth: true
                spacing: 0
                Label {
                    visible: lessonRow.startsChapter
                    Layout.fillWidth: true
                    Layout.leftMargin: 16; Layout.rightMargin: 16; Layout.topMargin: 14; Layout.bottomMargin: 8
                    text: lessonRow.chapterTitle
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font.family: LmsTheme.fontFamily; font.weight: Font.Bold
                    horizontalAlignment: Text.AlignLeft
                }
                ItemDelegate {
                    id: lessonTile
                    visible: lessonRow.isLesson
                    Layout.fillWidth: true
                    Layout.leftMargin: 10; Layout.rightMargin: 10; Layout.bottomMargin: 6
                    enabled: lessonRow.available
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: lessonRow.title + (lessonRow.available ? "" : "، قفل")
                    Accessible.selectable: true
                    Accessible.selected: lessonRow.active
                    Accessible.onPressAction: if (enabled) clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    padding: 12
                    background: Rectangle {
                        radius: 12
                        color: lessonRow.active ? Qt.rgba(0x12 / 255, 0x94 / 255, 0xF2 / 255, 0.22)
                             : lessonTile.hovered || lessonTile.visualFocus ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(1, 1, 1, 0.04)
                        FocusRing { shown: lessonTile.visualFocus; gap: 0; itemRadius: 12; onDark: true }
                    }
                    contentItem: RowLayout {
                        spacing: 10
                        LmsIcon {
                            size: 20
                            name: !lessonRow.available ? "lock" : "play-circle"
                            filled: lessonRow.active
                            cutColor: "#111827"
                            color: lessonRow.active ? "#1294F2"
                                 : lessonRow.available ? Qt.rgba(1, 1, 1, 0.7) : Qt.rgba(1, 1, 1, 0.38)
                        }
                        Label {
                            Layout.fillWidth: true
                            text: lessonRow.title
                            wrapMode: Text.WordWrap; maximumLineCount: 2; elide: Text.ElideRight
                            color: lessonRow.available ? "white" : Qt.rgba(1, 1, 1, 0.54)
                            font.family: LmsTheme.fontFamily
                            font.weight: lessonRow.active ? Font.Bold : Font.Medium
                            horizontalAlignment: Text.AlignLeft
                        }
                        Rectangle {
                            visible: lessonRow.free
                            radius: 6
                            color: Qt.rgba(1, 1, 1, 0.12)
                            implicitWidth: freeLabel.implicitWidth + 12; implicitHeight: freeLabel.implicitHeight + 4
                            Label { id: freeLabel; anchors.centerIn: parent; text: "رایگان"; color: Qt.rgba(1, 1, 1, 0.7); font.pixelSize: 10; font.family: LmsTheme.fontFamily }
                        }
                    }
                    onClicked: sheet.model.switchLesson(lessonRow.lessonId)
                }
            }
        }

        // Notes of the playing lesson.
        RowLayout {
            visible: sheet.tab === 1
            Layout.fillWidth: true
            Layout.leftMargin: 12; Layout.rightMargin: 12; Layout.topMargin: 12
            Label {
                Layout.fillWidth: true
                text: "یادداشت‌های این جلسه"
                color: "white"; font.family: LmsTheme.fontFamily; font.weight: Font.Bold
                horizontalAlignment: Text.AlignLeft
            }
            Button {
                id: newNoteButton
                flat: true
                text: "یادداشت"
                focusPolicy: Qt.StrongFocus
                Accessible.name: "یادداشت تازه"
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                font.family: LmsTheme.fontFamily
                contentItem: Label { text: "+ " + newNoteButton.text; color: "#1294F2"; font: newNoteButton.font }
                background: Item {
                    FocusRing { shown: newNoteButton.visualFocus; gap: 0; itemRadius: 6; onDark: true }
                }
                onClicked: sheet.model.composeNote()
            }
        }
        BusyIndicator {
            visible: sheet.tab === 1 && sheet.model && sheet.model.notesLoading
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 40; Layout.bottomMargin: 40
            Layout.preferredWidth: 22; Layout.preferredHeight: 22
        }
        Label {
            visible: sheet.tab === 1 && sheet.model && !sheet.model.notesLoading && sheet.model.notes.count === 0
            Layout.fillWidth: true
            Layout.topMargin: 24; Layout.bottomMargin: 28
            text: "هنوز یادداشتی برای این جلسه ندارید."
            color: Qt.rgba(1, 1, 1, 0.54)
            font.family: LmsTheme.fontFamily
            horizontalAlignment: Text.AlignHCenter
        }
        Repeater {
            model: sheet.tab === 1 && sheet.model && !sheet.model.notesLoading ? sheet.model.notes : null
            delegate: Rectangle {
                id: noteTile
                required property int noteId
                required property int positionSeconds
                required property string clock
                required property string body
                Layout.fillWidth: true
                Layout.leftMargin: 12; Layout.rightMargin: 12; Layout.topMargin: 8
                implicitHeight: noteRow.implicitHeight + 20
                radius: 12
                color: "#1F2937"
                RowLayout {
                    id: noteRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 10
                    Button {
                        id: goButton
                        Layout.alignment: Qt.AlignTop
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: "رفتن به " + noteTile.clock
                        Accessible.onPressAction: clicked()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        background: Rectangle {
                            radius: 10
                            color: "#1294F2"
                            FocusRing { shown: goButton.visualFocus; itemRadius: 10; onDark: true }
                        }
                        contentItem: Row {
                            spacing: 4
                            LmsIcon { name: "play"; size: 18; color: "white" }
                            Label { text: noteTile.clock; color: "white"; font.weight: Font.ExtraBold; }
                        }
                        onClicked: sheet.model.seekToNote(noteTile.positionSeconds)
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        text: noteTile.body
                        color: "white"; lineHeight: 1.35; wrapMode: Text.WordWrap; maximumLineCount: 3; elide: Text.ElideRight
                        font.family: LmsTheme.fontFamily
                        horizontalAlignment: Text.AlignLeft
                        MouseArea { anchors.fill: parent; onClicked: sheet.model.seekToNote(noteTile.positionSeconds) }
                    }
                    IconButton {
                        Layout.alignment: Qt.AlignTop
                        iconName: "edit"
                        iconSize: 18
                        iconColor: Qt.rgba(1, 1, 1, 0.7)
                        onDark: true
                        tip: "ویرایش یادداشت"
                        name: "ویرایش یادداشت " + noteTile.clock
                        onClicked: sheet.model.editNote(noteTile.noteId)
                    }
                    IconButton {
                        Layout.alignment: Qt.AlignTop
                        iconName: "delete"
                        iconSize: 18
                        iconColor: Qt.rgba(1, 1, 1, 0.54)
                        onDark: true
                        tip: "حذف"
                        name: "حذف یادداشت " + noteTile.clock
                        onClicked: sheet.model.deleteNote(noteTile.noteId)
                    }
                }
            }
        }
        Item { Layout.preferredHeight: 28 }
    }
}
