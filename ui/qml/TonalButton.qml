import QtQuick
import QtQuick.Controls.Basic

// The quieter action beside a field or under a panel: primary text on the primary container.
Button {
    id: root

    focusPolicy: Qt.StrongFocus
    leftPadding: 16
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    font.family: LmsTheme.fontFamily
    font.pixelSize: LmsTheme.labelLarge.pixelSize
    font.weight: Font.Bold
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (root.enabled) root.clicked()
    Keys.onReturnPressed: if (root.enabled) root.clicked()
    Keys.onEnterPressed: if (root.enabled) root.clicked()

    contentItem: Text {
        text: root.text
        font: root.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: LmsTheme.primaryContainerForeground
        opacity: root.enabled ? 1 : 0.5
    }
    background: Rectangle {
        implicitHeight: 48
        radius: LmsTheme.filledButtonRadius
        color: root.down ? Qt.darker(LmsTheme.primaryContainer, 1.08)
             : root.hovered ? Qt.darker(LmsTheme.primaryContainer, 1.03) : LmsTheme.primaryContainer
        opacity: root.enabled ? 1 : 0.6
        FocusRing { shown: root.visualFocus; itemRadius: LmsTheme.filledButtonRadius }
    }
}
