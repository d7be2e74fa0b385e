import QtQuick
import QtQuick.Controls.Basic
import Tarnik.Ui

// A round icon button with a tooltip that is also its accessible name.
ToolButton {
    id: root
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
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: name
    Accessible.role: Accessible.Button
    Accessible.checkable: checkable
    Accessible.checked: checked
    ToolTip.visible: tip.length > 0 && (hovered || visualFocus)
    ToolTip.text: tip
    ToolTip.delay: 400
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    // Qt 6.4's controls ignore a screen reader's press and toggle; both do what a click does.
    Accessible.onPressAction: activate()
    Accessible.onToggleAction: if (checkable) activate()

    // What a click does, for the keys and the screen reader.
    function activate() {
        if (!enabled)
            return
        if (checkable) {
            toggle()
            toggled()
        }
        clicked()
    }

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
