import QtQml
import QtQuick
import QtQuick.Window
import QtQuick.Templates as T

// Gives the keyboard focus back to the control that held it when `popup` opened, once the popup
// has closed. Qt leaves it on the window's root, where a screen reader hears nothing, Escape
// reaches no page and Tab starts over from the top. Not an item, so it sits in any popup's
// content (a menu's or a scroll view's too) without taking a place there.
QtObject {
    id: root

    required property T.Popup popup
    property Item focusedBefore: null

    readonly property Connections watch: Connections {
        target: root.popup
        function onAboutToShow() {
            const window = root.popup.parent ? root.popup.parent.Window.window : null
            const before = window ? window.activeFocusItem : null
            // Opened over the window's root, there is nothing to return to.
            root.focusedBefore = before && before !== window.contentItem ? before : null
        }
        function onClosed() {
            const before = root.focusedBefore
            root.focusedBefore = null
            if (before && before.visible && before.enabled)
                before.forceActiveFocus(Qt.PopupFocusReason)
        }
    }
}
