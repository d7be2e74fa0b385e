import QtQuick
import Tarnik.Ui

// The page's own seek bar: always left to right, a press and drag moves only the thumb, and the
// release commits one seek. While busy (a seek runs) it takes no input but keeps the keyboard
// focus: a disabled bar would lose it, and a screen reader would read the page around it again.
// From the keyboard (and a screen reader's increase and decrease) it steps 10 s; Home and End go
// to either end.
Item {
    id: bar

    property real positionMs: 0
    property real durationMs: 0
    property real bufferedMs: 0
    property bool dragging: false
    property real dragFraction: 0
    // Where the thumb stays after a release until the engine reports the new position.
    property real heldMs: -1
    // What a screen reader says for the value: the position and the duration as times.
    property string valueText
    property bool busy: false
    signal seek(real target)

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    height: 28
    activeFocusOnTab: true
    // A screen reader reads the slider's value and range from these, in seconds. It speaks every
    // change of a focused slider's value, so while the bar has the focus its value moves only with
    // the student's own steps, not with every second the lesson plays.
    property real spokenSeconds: 0
    readonly property real value: spokenSeconds
    function followPosition() { spokenSeconds = Math.floor(shownPosition / 1000) }
    onShownPositionChanged: if (!activeFocus) followPosition()
    onActiveFocusChanged: followPosition()
    readonly property real minimumValue: 0
    readonly property real maximumValue: Math.max(0, Math.floor(durationMs / 1000))
    readonly property real stepSize: 10
    Accessible.role: Accessible.Slider
    Accessible.name: "نوار پیشرفت"
    Accessible.focusable: true
    Accessible.description: valueText
    Accessible.onIncreaseAction: bar.stepBy(10000)
    Accessible.onDecreaseAction: bar.stepBy(-10000)
    Keys.onRightPressed: bar.stepBy(10000)
    Keys.onLeftPressed: bar.stepBy(-10000)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Home) bar.seekFromKeys(0)
        else if (event.key === Qt.Key_End) bar.seekFromKeys(bar.durationMs)
        else return
        event.accepted = true
    }

    // One seek from the keys, as a release of the pointer there would commit it.
    function seekFromKeys(targetMs) {
        if (!enabled || busy || durationMs < 1)
            return
        const target = Math.round(Math.max(0, Math.min(durationMs, targetMs)))
        heldMs = target
        followPosition()
        seek(target)
    }
    function stepBy(deltaMs) { seekFromKeys(shownPosition + deltaMs) }

    onPositionMsChanged: heldMs = -1
    readonly property real shownPosition: heldMs >= 0 ? heldMs : positionMs
    readonly property real positionFraction: durationMs < 1 ? 0 : Math.max(0, Math.min(1, Math.floor(shownPosition) / Math.floor(durationMs)))
    readonly property real bufferFraction: durationMs < 1 ? 0 : Math.max(0, Math.min(1, Math.floor(bufferedMs) / Math.floor(durationMs)))
    readonly property real shownFraction: dragging ? dragFraction : positionFraction
    readonly property real trackWidth: width - 24

    function fractionAt(x) {
        if (trackWidth <= 0) return dragFraction
        return Math.max(0, Math.min(1, (x - 12) / trackWidth))
    }

    Item {
        x: 12
        width: bar.trackWidth
        height: 14
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -2
        readonly property real band: bar.dragging ? 5 : 3.5
        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: parent.band; radius: height / 2; color: Qt.rgba(1, 1, 1, 0.24) }
        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.width * bar.bufferFraction; height: parent.band; radius: height / 2; color: "#55FFFFFF" }
        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.width * bar.shownFraction; height: parent.band; radius: height / 2; color: "#1294F2" }
        Rectangle {
            readonly property real diameter: bar.dragging ? 14 : 10
            width: diameter; height: diameter; radius: diameter / 2
            x: parent.width * bar.shownFraction - diameter / 2
            anchors.verticalCenter: parent.verticalCenter
            color: "#1294F2"
            Rectangle { z: -1; anchors.fill: parent; anchors.topMargin: 1; anchors.bottomMargin: -1; radius: parent.radius; color: Qt.rgba(0, 0, 0, 0.4); opacity: 0.6 }
        }
    }

    FocusRing { shown: bar.activeFocus; gap: 0; itemRadius: 8; onDark: true }

    MouseArea {
        anchors.fill: parent
        enabled: bar.enabled && !bar.busy
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        preventStealing: true
        onPressed: mouse => { bar.dragging = true; bar.dragFraction = bar.fractionAt(mouse.x) }
        onPositionChanged: mouse => { if (bar.dragging) bar.dragFraction = bar.fractionAt(mouse.x) }
        onCanceled: bar.dragging = false
        onReleased: {
            if (bar.durationMs >= 1) {
                const target = Math.round(bar.durationMs * bar.dragFraction)
                bar.dragging = false
                bar.heldMs = target
                bar.seek(target)
            } else {
                bar.dragging = false
            }
        }
    }
}
