import QtQuick
import QtQuick.Templates as T

// The round shade behind an icon button when pointed at or pressed, and its focus ring; light on
// the player's dark surfaces.
Rectangle {
    required property T.AbstractButton button
    property bool onDark: false

    radius: width / 2
    color: onDark ? (button.down ? Qt.rgba(1, 1, 1, 0.32) : button.hovered ? Qt.rgba(1, 1, 1, 0.24) : "transparent")
         : button.down ? Qt.rgba(0, 0, 0, 0.10) : button.hovered ? Qt.rgba(0, 0, 0, 0.05) : "transparent"
    FocusRing { shown: button.visualFocus; itemRadius: width / 2; onDark: parent.onDark }
}
