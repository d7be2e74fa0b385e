import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// One choice of a row (a filter, a day): a screen reader hears a radio button that says whether it
// is the selected one. Return, Enter, Space and the screen reader's press choose it; the arrow keys
// step to the chip beside it in the direction they point, in either layout direction.
// A radio button underneath, because Qt 6.4 reports the role and checked state of a Quick control
// from its own type and puts them over what QML gives.
T.RadioButton {
    id: chip
    property bool selected: false

    implicitWidth: label.implicitWidth + 32
    implicitHeight: 36
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    // The model decides which chip is chosen. A click checks this chip and unchecks its siblings
    // (the exclusive group of a row) as the model then does; a chosen chip stays chosen.
    checked: selected
    indicator: null
    Accessible.name: text
    Accessible.checkable: true
    Accessible.onPressAction: if (enabled) clicked()
    Accessible.onToggleAction: if (enabled) clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onSpacePressed: clicked()
    // In a right-to-left row the next chip lies to the left.
    Keys.onLeftPressed: step(mirrored, true)
    Keys.onRightPressed: step(!mirrored, false)

    // Tells a neighbour in the row that it is one of the choices.
    readonly property bool isChoiceChip: true

    // Moves the focus to the neighbouring chip of the same row on that side, if there is one
    // (the focus chain wraps round at the ends of the row; the arrows do not, nor do they leave
    // the choices for another control of the row).
    function step(forward, leftward) {
        const next = nextItemInFocusChain(forward)
        if (next && next !== chip && next.parent === chip.parent && next.isChoiceChip === true
                && (leftward ? next.x < chip.x : next.x > chip.x))
            next.forceActiveFocus(Qt.TabFocusReason)
    }

    contentItem: Text {
        id: label
        text: chip.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: LmsTheme.fontFamily
        font.pixelSize: LmsTheme.labelLarge.pixelSize
        font.weight: chip.selected ? Font.Bold : Font.Medium
        color: chip.selected ? LmsTheme.primary : LmsTheme.text
    }
    background: Rectangle {
        radius: 10
        color: chip.selected ? Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.16)
             : chip.hovered ? LmsTheme.pageBackground : "white"
        border.width: 1
        border.color: chip.selected ? LmsTheme.primary : "#E1E5EC"
        // Inside a clipping row the ring sits on the chip's own edge.
        FocusRing { shown: chip.visualFocus; gap: 0; itemRadius: 10 }
    }
}
