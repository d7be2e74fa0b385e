pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tarnik.Ui

// The row of filter chips over a course list. `filters` is [{value, label}] in chip order;
// a tap on any chip, the selected one too, calls `action` with its value. No state of its own.
ListView {
    id: root
    property int selected: 0
    property var filters: []
    property var action: null

    orientation: ListView.Horizontal
    implicitHeight: 40
    spacing: 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: root.filters
    keyNavigationEnabled: false
    activeFocusOnTab: false
    Accessible.role: Accessible.List
    Accessible.name: "فیلتر دوره‌ها"

    delegate: AbstractButton {
        id: chip
        required property var modelData
        readonly property bool isSelected: modelData.value === root.selected

        height: 36
        y: (ListView.view.height - height) / 2
        implicitWidth: chipLabel.implicitWidth + 32
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        text: modelData.label
        Accessible.role: Accessible.RadioButton
        Accessible.name: modelData.label
        Accessible.checkable: true
        Accessible.checked: isSelected
        onClicked: if (typeof root.action === "function") root.action(modelData.value)
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Keys.onSpacePressed: clicked()

        contentItem: Text {
            id: chipLabel
            text: chip.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.labelLarge.pixelSize
            font.weight: chip.isSelected ? Font.Bold : Font.Medium
            color: chip.isSelected ? LmsTheme.primary : LmsTheme.text
        }
        background: Rectangle {
            radius: 10
            color: chip.isSelected ? Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.16)
                 : chip.hovered ? LmsTheme.pageBackground : "white"
            border.width: chip.visualFocus ? 2 : 1
            border.color: chip.isSelected || chip.visualFocus ? LmsTheme.primary : "#EFF1F6"
        }
    }
}
