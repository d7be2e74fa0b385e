pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarnik.Ui

// The bottom sheet of free slots: a day chip row, then that day's 15-minute slots. Emits
// `chosen(slotText)` for a slot; closing without one books nothing.
Popup {
    id: root
    PopupFocusReturn { popup: root }
    // [{key, label, count, slots: [{text, label}]}] from CourseCallBookingViewModel.
    property var days: []
    property int selectedDay: 0
    readonly property var _slots: days.length > 0 && selectedDay < days.length ? days[selectedDay].slots : []

    signal chosen(string slotText)

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: 0
    width: parent ? parent.width : 480
    height: parent ? parent.height * 0.72 : 480
    y: parent ? parent.height - height : 0
    padding: 0
    onAboutToShow: selectedDay = 0

    enter: Transition { NumberAnimation { property: "y"; from: root.parent ? root.parent.height : 0; duration: 200; easing.type: Easing.OutCubic } }
    background: Rectangle {
        color: "white"
        radius: 20
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 20; color: "white" }
    }

    contentItem: ColumnLayout {
        spacing: 0
        Accessible.role: Accessible.Dialog
        Accessible.name: "انتخاب زمان تماس با مدرس"
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 4
            text: "انتخاب زمان تماس با مدرس"
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.titleMedium.pixelSize
            font.weight: Font.ExtraBold
            color: LmsTheme.text
        }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 12
            text: "فقط روزها و ساعت‌های آزاد مدرس نمایش داده می‌شود."
            wrapMode: Text.Wrap
            lineHeight: 1.4
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodyMedium.pixelSize
            color: "#6B7280"
        }
        Text {
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            text: "انتخاب روز"
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.labelLarge.pixelSize
            font.weight: Font.Bold
            color: "#6B7280"
        }
        ListView {
            id: dayRow
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            model: root.days
            delegate: ChoiceChip {
                id: dayChip
                required property var modelData
                required property int index
                y: (ListView.view.height - height) / 2
                height: 40
                implicitWidth: dayChip.implicitContentWidth + 28
                // The day reads right to left even with its Latin digits.
                text: "\u202B" + dayChip.modelData.label + "\u202C"
                Accessible.name: dayChip.modelData.label
                selected: dayChip.index === root.selectedDay
                onClicked: root.selectedDay = dayChip.index
                onActiveFocusChanged: if (activeFocus) dayRow.positionViewAtIndex(index, ListView.Contain)
            }
        }
        Text {
            Layout.topMargin: 12
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 4
            text: "انتخاب ساعت (هر تماس 15 دقیقه)"
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.labelLarge.pixelSize
            font.weight: Font.Bold
            color: "#6B7280"
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Text {
                anchors.centerIn: parent
                visible: root._slots.length === 0
                text: "برای این روز ساعت آزادی ثبت نشده است."
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.bodyMedium.pixelSize
                color: "#6B7280"
            }
            GridView {
                id: grid
                // 16 from the sides; the grid runs 8 further on the left, where its last column's
                // gap falls (columns run from the right), so three buttons and two gaps of 8 fill it.
                x: 8
                y: 16
                width: parent.width - 24
                height: parent.height - 32
                visible: root._slots.length > 0
                clip: true
                readonly property real cellW: width / 3 - 8
                cellWidth: width / 3
                cellHeight: cellW / 2.4 + 8
                model: root._slots

                // The arrows move the focus to the slot the way they point: the grid's own moves
                // know that its columns run from the right.
                function stepFrom(from, key) {
                    currentIndex = from
                    switch (key) {
                    case Qt.Key_Left: moveCurrentIndexLeft(); break
                    case Qt.Key_Right: moveCurrentIndexRight(); break
                    case Qt.Key_Up: moveCurrentIndexUp(); break
                    case Qt.Key_Down: moveCurrentIndexDown(); break
                    default: return false
                    }
                    if (currentIndex !== from) {
                        positionViewAtIndex(currentIndex, GridView.Contain)
                        const cell = itemAtIndex(currentIndex)
                        if (cell)
                            cell.takeFocus()
                    }
                    return true
                }

                delegate: Item {
                    id: slotCell
                    required property var modelData
                    required property int index
                    width: grid.cellWidth
                    height: grid.cellHeight
                    function takeFocus() { slotButton.forceActiveFocus(Qt.TabFocusReason) }
                // The gap on each button's left, so the first (right) column meets the margin.
                Button {
                    id: slotButton
                    readonly property var modelData: slotCell.modelData
                    x: 8
                    width: grid.cellW
                    height: grid.cellW / 2.4
                    text: slotButton.modelData.label
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: "ساعت " + slotButton.modelData.label
                    Accessible.onPressAction: clicked()
                    onClicked: {
                        root.chosen(slotButton.modelData.text)
                        root.close()
                    }
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Keys.onPressed: event => { event.accepted = grid.stepFrom(slotCell.index, event.key) }
                    contentItem: Text {
                        text: slotButton.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: LmsTheme.bodyLarge.pixelSize
                        font.weight: Font.Bold
                        color: LmsTheme.primary
                    }
                    background: Rectangle {
                        radius: 12
                        color: slotButton.down ? Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.10) : "white"
                        border.width: 1
                        border.color: "#D7DCE5"
                        FocusRing { shown: slotButton.visualFocus; gap: 0; itemRadius: 12 }
                    }
                }
                }
            }
        }
    }
}
