import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T

// The transient message at the bottom of the window: show("…") puts it up for 4 s (or the
// given milliseconds); a newer message replaces the one shown.
Popup {
    id: root
    property string message
    property int defaultDuration: 4000
    readonly property alias duration: hideTimer.interval

    function show(text, durationMs) {
        message = text
        hideTimer.interval = durationMs > 0 ? durationMs : defaultDuration
        hideTimer.restart()
        open()
    }

    parent: T.Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 24 : 0
    width: parent ? Math.min(560, parent.width - 48) : 360
    padding: 0
    modal: false
    focus: false
    closePolicy: Popup.CloseOnEscape
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 160; easing.type: Easing.InCubic }
    }

    Timer {
        id: hideTimer
        interval: root.defaultDuration
        onTriggered: root.close()
    }

    background: Rectangle {
        radius: 12
        color: LmsTheme.inverseSurface
    }
    contentItem: Text {
        leftPadding: 18
        rightPadding: 18
        topPadding: 14
        bottomPadding: 14
        text: root.message
        wrapMode: Text.Wrap
        font: LmsTheme.bodyMedium
        color: LmsTheme.inverseSurfaceForeground
        // Read out as it appears: a screen reader reads a notification that becomes shown. Hidden
        // of itself while closed and out of the window (see "Announcers" in ACCESSIBILITY.md).
        visible: root.visible && Window.window !== null
        Accessible.role: Accessible.Notification
        Accessible.name: root.message
    }
}
