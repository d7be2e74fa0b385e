import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tarnik.Ui

// A round icon button that is on or off (a bookmark, the sound, play): IconButton's look on a check
// box, because Qt 6.4 reports every Quick button as a push button, whose state a screen reader does
// not read, and puts the button's own state over a checked state given in QML. `on` is the state
// the model holds; a press asks the model (`clicked`) and the box follows `on` again.
T.CheckBox {
    id: root
    property bool on: false
    property string iconName
    property color iconColor: LmsTheme.text
    property real iconSize: 22
    property string tip
    // The accessible name when it says more than the tooltip (e.g. which lesson it marks).
    property string name: tip
    // On the player's dark surfaces: a light hover and focus ring.
    property bool onDark: false

    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    checked: on
    // A press does not turn the box itself: it shows the model's answer once the model has it, so
    // a screen reader hears one change of state, not a flip there and back.
    nextCheckState: function() { return root.checkState }
    Accessible.name: name
    Accessible.checkable: true
    ToolTip.visible: tip.length > 0 && (hovered || visualFocus)
    ToolTip.text: tip
    ToolTip.delay: 400
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    // Qt 6.4's controls ignore a screen reader's press and toggle; both do what a click does.
    Accessible.onPressAction: activate()
    Accessible.onToggleAction: activate()

    function activate() {
        if (enabled)
            clicked()
    }

    indicator: null
    contentItem: Item {
        PageIcon {
            anchors.centerIn: parent
            name: root.iconName
            size: root.iconSize
            color: root.enabled ? root.iconColor : LmsTheme.outline
        }
    }
    background: RoundIconBackground { button: root; onDark: root.onDark }
}
