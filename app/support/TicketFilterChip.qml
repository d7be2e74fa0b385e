import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tarnik.Ui

// A filter of the ticket box; the selected one is filled and reads as a checked radio button (the
// role and state Qt 6.4 reports come from the control's own type, so it is one).
T.RadioButton {
    id: chip
    property bool selected: false

    objectName: "ticketFilter"
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    implicitWidth: label.implicitWidth + 32
    implicitHeight: 36
    // The model decides which filter is on. A click checks this chip and unchecks its siblings
    // (the exclusive group of a row) as the model then does; a chosen chip stays chosen.
    checked: selected
    indicator: null
    Accessible.name: text
    Accessible.checkable: true
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: chip.clicked()
    Keys.onReturnPressed: chip.clicked()
    Keys.onEnterPressed: chip.clicked()
    Keys.onSpacePressed: chip.clicked()

    background: Rectangle {
        radius: height / 2
        color: chip.selected ? LmsTheme.primary : (chip.hovered ? "#F3F5F8" : "white")
        border.width: chip.visualFocus ? 2 : 1
        border.color: chip.visualFocus ? LmsTheme.primaryContainerForeground : (chip.selected ? LmsTheme.primary : "#D7DCE5")
    }
    contentItem: Text {
        id: label
        text: chip.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: LmsTheme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Bold
        color: chip.selected ? "white" : LmsTheme.text
    }
}
