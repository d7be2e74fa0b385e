import QtQuick
import Tarnik.App
import Tarnik.Ui

// One plan: its name and what is paid now (or per month). Selected tiles turn primary.
Rectangle {
    id: root
    required property planOption option

    signal chosen()

    implicitHeight: 44
    radius: 10
    color: option.selected ? Qt.rgba(0.0706, 0.5804, 0.949, 0.12) : "white"
    border.color: option.selected ? "#1294F2" : "#E5E7EB"
    border.width: option.selected ? 1.5 : 1
    // One stop of the Tab chain for the whole group, on the chosen plan; the arrows move on.
    activeFocusOnTab: option.selected
    Behavior on color { ColorAnimation { duration: 140 } }
    Behavior on border.color { ColorAnimation { duration: 140 } }

    Accessible.role: Accessible.RadioButton
    Accessible.name: option.accessibleName
    Accessible.checkable: true
    Accessible.checked: option.selected
    Accessible.focusable: true
    Accessible.onPressAction: root.chosen()
    Accessible.onToggleAction: root.chosen()
    Keys.onSpacePressed: root.chosen()
    Keys.onReturnPressed: root.chosen()
    Keys.onEnterPressed: root.chosen()

    Column {
        anchors.centerIn: parent
        width: parent.width - 16
        spacing: 0
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.option.label
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            font.weight: Font.ExtraBold
            color: root.option.selected ? "#1294F2" : "#111827"
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.option.amount
            elide: Text.ElideRight
            font.family: LmsTheme.fontFamily
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: root.option.selected ? Qt.rgba(0.0706, 0.5804, 0.949, 0.85) : "#6B7280"
        }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: 13
        color: "transparent"
        border.width: 2
        border.color: LmsTheme.primaryContainerForeground
        visible: root.activeFocus
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            root.forceActiveFocus()
            root.chosen()
        }
    }
}
