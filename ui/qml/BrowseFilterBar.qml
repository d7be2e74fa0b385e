pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tarnik.Ui

// The row of filter chips over a course list. `filters` is [{value, label}] in chip order;
// a tap on any chip, the selected one too, calls `action` with its value. No state of its own.
// Each chip is a stop of the Tab chain; the arrow keys move along the row.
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

    delegate: ChoiceChip {
        required property var modelData
        required property int index

        height: 36
        y: (ListView.view.height - height) / 2
        text: modelData.label
        selected: modelData.value === root.selected
        onClicked: if (typeof root.action === "function") root.action(modelData.value)
        // A chip reached with the arrows scrolls into view.
        onActiveFocusChanged: if (activeFocus) root.positionViewAtIndex(index, ListView.Contain)
    }
}
