import QtQuick
import QtQuick.Controls.Basic

// A button in a dialog's footer. Basic buttons take only Space: Return and Enter press the
// focused one too, a screen reader presses it by its name, and the ring shows where the keyboard
// is on the filled (highlighted) form as well.
Button {
    id: root

    focusPolicy: Qt.StrongFocus
    font.family: LmsTheme.fontFamily
    Accessible.name: text
    Accessible.onPressAction: if (root.enabled) root.clicked()
    Keys.onReturnPressed: if (root.enabled) root.clicked()
    Keys.onEnterPressed: if (root.enabled) root.clicked()

    FocusRing { shown: root.visualFocus; itemRadius: 4 }
}
