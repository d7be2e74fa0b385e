import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The full-width filled button of forms and dialogs. `callback` is the action (null disables
// the button); while `loading` a white spinner replaces the label and the button is disabled.
Button {
    id: root
    property var callback: null
    property bool loading: false

    width: parent ? parent.width : implicitWidth
    Layout.fillWidth: true
    enabled: callback !== null && callback !== undefined && !loading
    focusPolicy: Qt.StrongFocus
    leftPadding: LmsTheme.filledButtonPaddingH
    rightPadding: LmsTheme.filledButtonPaddingH
    topPadding: LmsTheme.filledButtonPaddingV
    bottomPadding: LmsTheme.filledButtonPaddingV
    font.family: LmsTheme.fontFamily
    font.pixelSize: LmsTheme.labelLarge.pixelSize
    font.weight: Font.Bold
    Accessible.name: text
    Accessible.role: Accessible.Button

    onClicked: {
        if (enabled && typeof callback === "function")
            callback()
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    // Qt 6.4's controls ignore a screen reader's press; here it does what a click does.
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: Math.max(label.implicitHeight, 22)
        Text {
            id: label
            anchors.centerIn: parent
            visible: !root.loading
            text: root.text
            font: root.font
            color: LmsTheme.primaryForeground
            opacity: root.enabled ? 1 : 0.8
        }
        LmsSpinner {
            anchors.centerIn: parent
            visible: root.loading
            size: 22
            strokeWidth: 2
            color: "white"
        }
    }

    background: Rectangle {
        implicitHeight: 48
        radius: LmsTheme.filledButtonRadius
        color: !root.enabled && !root.loading ? Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.45)
              : root.down ? Qt.darker(LmsTheme.primary, 1.12) : root.hovered ? Qt.darker(LmsTheme.primary, 1.05) : LmsTheme.primary
        FocusRing { shown: root.visualFocus; itemRadius: LmsTheme.filledButtonRadius }
    }
}
