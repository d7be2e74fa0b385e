import QtQuick
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// "How to pay": the plan tiles (a single payment, two, three and, where the course allows it,
// four monthly instalments) beside the schedule of the chosen one. The arrow keys move the
// choice between tiles.
ColumnLayout {
    id: root
    required property CheckoutModel model
    readonly property int optionCount: model.planOptions.length

    spacing: 8

    Text {
        text: "نحوه پرداخت"
        font.family: LmsTheme.fontFamily
        font.pixelSize: LmsTheme.titleSmall.pixelSize
        font.weight: Font.ExtraBold
        color: LmsTheme.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        GridLayout {
            id: tiles
            Layout.fillWidth: true
            Layout.preferredWidth: 6
            Layout.alignment: Qt.AlignTop
            columns: root.optionCount === 4 ? 2 : 3
            rowSpacing: 6
            columnSpacing: 6
            Accessible.role: Accessible.Grouping
            Accessible.name: "نحوه پرداخت"

            Repeater {
                id: tileRepeater
                model: root.model.planOptions
                delegate: PlanOptionTile {
                    required property planOption modelData
                    required property int index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    option: modelData
                    onChosen: root.model.choosePlan(modelData.months)
                    Keys.onLeftPressed: root._move(index, LayoutMirroring.enabled ? 1 : -1)
                    Keys.onRightPressed: root._move(index, LayoutMirroring.enabled ? -1 : 1)
                    Keys.onUpPressed: root._move(index, -tiles.columns)
                    Keys.onDownPressed: root._move(index, tiles.columns)
                }
            }
        }
        PlanSchedulePanel {
            Layout.fillWidth: true
            Layout.preferredWidth: 5
            Layout.alignment: Qt.AlignTop
            heading: root.model.scheduleHeading
            rows: root.model.schedule
            amount: root.model.payableAmount
        }
    }

    function _move(from, step) {
        const to = from + step
        if (to < 0 || to >= optionCount)
            return
        const option = model.planOptions[to]
        model.choosePlan(option.months)
        const tile = tileRepeater.itemAt(to)
        if (tile)
            tile.forceActiveFocus()
    }
}
