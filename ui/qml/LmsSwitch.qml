import QtQuick
import QtQuick.Controls.Basic

// The theme's switch: primary track with a white thumb when on, light grey track when off.
Switch {
    id: root
    font: LmsTheme.bodyMedium
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Keys.onReturnPressed: toggle(), toggled()
    Keys.onEnterPressed: toggle(), toggled()
    // Qt 6.4's controls ignore a screen reader's press and toggle; both do what a click does.
    Accessible.onPressAction: if (enabled) { toggle(); toggled() }
    Accessible.onToggleAction: if (enabled) { toggle(); toggled() }

    indicator: Rectangle {
        implicitWidth: 52
        implicitHeight: 32
        x: root.text.length === 0 ? (root.width - width) / 2
         : root.mirrored ? root.width - width - root.rightPadding : root.leftPadding
        y: (root.height - height) / 2
        radius: height / 2
        color: root.checked ? LmsTheme.switchTrackOn : LmsTheme.switchTrackOff
        opacity: root.enabled ? 1 : 0.5
        FocusRing { shown: root.visualFocus; itemRadius: height / 2 }

        Rectangle {
            readonly property real side: root.checked ? 24 : 16
            width: side
            height: side
            radius: side / 2
            y: (parent.height - side) / 2
            // The on position is the end edge, which mirrors with the layout.
            x: (root.checked !== root.mirrored) ? parent.width - side - 4 : 4
            color: root.checked ? LmsTheme.switchThumbOn : LmsTheme.switchThumbOff
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }

    contentItem: Text {
        leftPadding: !root.mirrored ? root.indicator.width + root.spacing : 0
        rightPadding: root.mirrored ? root.indicator.width + root.spacing : 0
        text: root.text
        font: root.font
        color: LmsTheme.text
        verticalAlignment: Text.AlignVCenter
    }
}
