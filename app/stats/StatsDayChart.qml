import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// Watch time per day, a bar per day from the start side. One Tab stop: the arrow keys move
// between the days and the focused day shows its tooltip, as hovering does.
LmsCard {
    id: chart
    property string heading
    property string note
    property var days: []
    property int current: days.length - 1

    padding: 20
    // The chart takes the width it is given; its bars divide it, so they cannot size it.
    implicitWidth: 200
    implicitHeight: column.implicitHeight + 36
    activeFocusOnTab: true
    Accessible.role: Accessible.Chart
    Accessible.name: heading
    Accessible.description: current >= 0 && current < days.length ? days[current].accessibleName : ""
    // Right to left: the left arrow goes on to the next (later) day.
    Keys.onLeftPressed: current = Math.min(days.length - 1, current + 1)
    Keys.onRightPressed: current = Math.max(0, current - 1)
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Home) { current = 0; event.accepted = true }
        else if (event.key === Qt.Key_End) { current = days.length - 1; event.accepted = true }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: -chart.padding + 2
        radius: 18
        color: "transparent"
        border.width: 2
        border.color: LmsTheme.primary
        visible: chart.activeFocus
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        Text {
            text: chart.heading
            font.family: LmsTheme.fontFamily
            font.pixelSize: 16
            font.weight: Font.ExtraBold
            color: LmsTheme.text
        }
        Row {
            id: bars
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.preferredHeight: 160

            Repeater {
                model: chart.days
                delegate: Item {
                    id: slot
                    required property statsDayBar modelData
                    required property int index
                    readonly property bool showTip: hover.hovered || (chart.activeFocus && chart.current === index)

                    objectName: "dayBar"
                    width: chart.days.length > 0 ? bars.width / chart.days.length : 0
                    height: bars.height
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.accessibleName

                    Rectangle {
                        anchors.bottom: parent.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 1
                        anchors.rightMargin: 1
                        height: parent.height * slot.modelData.fraction
                        radius: Math.min(4, width / 2)
                        color: slot.modelData.idle ? "#E8ECF2"
                               : slot.showTip ? Qt.darker(LmsTheme.primary, 1.15) : LmsTheme.primary
                        border.width: chart.activeFocus && chart.current === slot.index ? 1 : 0
                        border.color: LmsTheme.text
                    }
                    HoverHandler { id: hover }
                    ToolTip.visible: showTip
                    ToolTip.text: modelData.tooltip
                    ToolTip.delay: 0
                }
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: chart.note
            font.family: LmsTheme.fontFamily
            font.pixelSize: 12
            color: LmsTheme.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
