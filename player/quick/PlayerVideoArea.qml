pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Tarnik.Player.Video
import Tarnik.Player
import Tarnik.Ui

// The video with everything drawn over it, bottom to top: the picture, the control bar, the
// student's marks, the seek bar, the seeking veil and the completed banner.
Rectangle {
    id: area

    required property SecurePlayerPageModel model
    required property ForensicMarksState marks
    property bool barShown: true
    property real lastRelease: 0

    radius: 14
    color: "#0B1220"
    clip: true
    activeFocusOnTab: true
    Accessible.role: Accessible.Pane
    Accessible.name: "ویدیوی جلسه"
    Accessible.description: "فاصله: پخش یا توقف، چپ و راست: دو ثانیه عقب و جلو، J و I: ده ثانیه عقب و جلو، بالا و پایین: بلندی صدا، F: تمام صفحه"
    Accessible.focusable: true
    Component.onCompleted: forceActiveFocus()
    FocusRing { shown: area.activeFocus; gap: 0; itemRadius: area.radius; onDark: true; z: 10 }

    // The bar stays while the keyboard is on one of its controls or a screen reader reads the
    // window: hiding it would take the controls from under them.
    readonly property bool barKept: barControls.activeFocus || ScreenReader.active
    function showBar() { barShown = true; hideTimer.restart() }
    readonly property var hostWindow: Window.window
    function toggleFullScreen() {
        if (hostWindow)
            hostWindow.visibility = hostWindow.visibility === Window.FullScreen ? Window.Windowed : Window.FullScreen
    }
    component BarToggle: IconToggle {
        iconSize: 28
        iconColor: "white"
        onDark: true
    }
    component BarButton: ToolButton {
        id: barButton
        property string iconName
        property string label
        implicitWidth: 40
        implicitHeight: 40
        focusPolicy: Qt.StrongFocus
        Accessible.name: label
        // Qt 6.4's controls ignore a screen reader's press; here it does what a click does.
        Accessible.onPressAction: clicked()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        ToolTip.visible: hovered || visualFocus
        ToolTip.text: label
        contentItem: LmsIcon { name: barButton.iconName; size: 28; color: "white" }
        background: Rectangle {
            radius: 20
            color: barButton.hovered ? Qt.rgba(1, 1, 1, 0.24) : "transparent"
            FocusRing { shown: barButton.visualFocus; itemRadius: 20; onDark: true }
        }
    }

    Timer { id: hideTimer; interval: 3000; onTriggered: area.barShown = false }
    // Leaving the bar with the keyboard starts the usual wait before it hides.
    Connections {
        target: barControls
        function onActiveFocusChanged() { area.showBar() }
    }

    Keys.onPressed: event => {
        switch (event.key) {
        case Qt.Key_Space: case Qt.Key_MediaTogglePlayPause: area.model.togglePlay(); break
        case Qt.Key_MediaPlay: if (!area.model.playing) area.model.togglePlay(); break
        case Qt.Key_MediaPause: if (area.model.playing) area.model.togglePlay(); break
        case Qt.Key_J: area.model.nudge(-10); break
        case Qt.Key_I: area.model.nudge(10); break
        case Qt.Key_Left: area.model.nudge(-2); break
        case Qt.Key_Right: area.model.nudge(2); break
        case Qt.Key_Up: area.model.changeVolume(5); break
        case Qt.Key_Down: area.model.changeVolume(-5); break
        case Qt.Key_F: area.toggleFullScreen(); break
        case Qt.Key_Escape:
            if (area.hostWindow && area.hostWindow.visibility === Window.FullScreen) area.hostWindow.visibility = Window.Windowed
            else { event.accepted = false; return }
            break
        default: event.accepted = false; return
        }
        event.accepted = true
        area.showBar()
    }

    MpvVideoItem {
        anchors.fill: parent
        engine: area.model ? area.model.engine : null
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        property real lastY: 0
        onPositionChanged: mouse => {
            area.showBar()
            if (pressed) {
                if (mouse.y > lastY + 4) { area.model.changeVolume(-5); lastY = mouse.y }
                else if (mouse.y < lastY - 4) { area.model.changeVolume(5); lastY = mouse.y }
            }
        }
        onPressed: mouse => { lastY = mouse.y; area.forceActiveFocus() }
        onExited: { area.barShown = false; hideTimer.stop() }
        onReleased: {
            const now = Date.now()
            if (now - area.lastRelease < 400) { area.toggleFullScreen(); area.lastRelease = 0 }
            else area.lastRelease = now
        }
        onWheel: wheel => area.model.changeVolume(wheel.angleDelta.y > 0 ? 5 : -5)
    }

    // The shade and button bar; the marks sit over it, the seek bar over them.
    Item {
        id: controlBar
        anchors.fill: parent
        opacity: area.barShown || area.barKept ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        Rectangle {
            anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
            height: parent.height / 2
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.38) }
            }
        }
        // A focus scope, so that the bar knows when one of its controls has the keyboard.
        FocusScope {
            id: barControls
            anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
            anchors.leftMargin: 16; anchors.rightMargin: 16
            height: 56
            RowLayout {
                // The bar reads left to right like every player's, and Tab follows it.
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                anchors.fill: parent
                spacing: 4
                // On while the lesson plays: a screen reader hears "پخش" and whether it is on, as
                // Qt 6.4's screen reader bridge cannot carry a name that changes on a focused button.
                BarToggle {
                    on: !!area.model && area.model.playing
                    iconName: on ? "pause" : "play"
                    tip: on ? "توقف" : "پخش"
                    name: "پخش"
                    onClicked: area.model.togglePlay()
                }
                BarButton { iconName: "replay-10"; label: "10 ثانیه عقب"; onClicked: area.model.seekBy(-10) }
                BarButton { iconName: "forward-10"; label: "10 ثانیه جلو"; onClicked: area.model.seekBy(10) }
                BarToggle {
                    id: volumeButton
                    // On while the sound is off.
                    on: !!area.model && (area.model.muted || area.model.volume === 0)
                    iconName: on || !area.model ? "volume-off" : area.model.volume < 50 ? "volume-low" : "volume-high"
                    tip: "بی‌صدا"
                    onClicked: area.model.toggleMute()
                    WheelHandler { onWheel: event => area.model.changeVolume(event.angleDelta.y > 0 ? 5 : -5) }
                }
                Slider {
                    id: volumeSlider
                    // Unfolds under the pointer, beside a focused volume button and for a screen reader.
                    Layout.preferredWidth: volumeButton.hovered || hovered || pressed || volumeButton.activeFocus
                                           || activeFocus || ScreenReader.active ? 52 : 0
                    visible: Layout.preferredWidth > 0
                    from: 0; to: 100
                    stepSize: 5
                    value: area.model ? (area.model.muted ? 0 : area.model.volume) : 100
                    onMoved: area.model.setVolume(Math.round(value))
                    focusPolicy: Qt.StrongFocus
                    // Qt 6.4 reads a slider's range for a screen reader from these names.
                    readonly property real minimumValue: from
                    readonly property real maximumValue: to
                    Accessible.name: "بلندی صدا"
                    Accessible.description: Math.round(value) + "٪"
                    Accessible.onIncreaseAction: area.model.changeVolume(5)
                    Accessible.onDecreaseAction: area.model.changeVolume(-5)
                    background: Rectangle {
                        x: volumeSlider.leftPadding; y: volumeSlider.topPadding + volumeSlider.availableHeight / 2 - 0.6
                        width: volumeSlider.availableWidth; height: 1.2
                        color: Qt.rgba(1, 1, 1, 0.24)
                        Rectangle { width: volumeSlider.visualPosition * parent.width; height: parent.height; color: "#1294F2" }
                    }
                    handle: Rectangle {
                        x: volumeSlider.leftPadding + volumeSlider.visualPosition * (volumeSlider.availableWidth - width)
                        y: volumeSlider.topPadding + volumeSlider.availableHeight / 2 - height / 2
                        width: 12; height: 12; radius: 6; color: "white"
                        FocusRing { shown: volumeSlider.visualFocus; itemRadius: 6; onDark: true }
                    }
                }
                Label {
                    text: area.model ? area.model.positionText : ""
                    color: "white"
                    font.pixelSize: 12
                    font.family: LmsTheme.fontFamily
                }
                Item { Layout.fillWidth: true }
                Repeater {
                    // By count, so that a change of speed updates the chips instead of making them
                    // anew: the chip just pressed keeps the keyboard.
                    model: area.model ? area.model.speeds.length : 0
                    // Radio buttons for a screen reader; the arrows move between them.
                    delegate: ChoiceChip {
                        id: speedChip
                        required property int index
                        readonly property var modelData: area.model.speeds[index]
                        objectName: "speedChip"
                        Layout.leftMargin: 4; Layout.rightMargin: 4
                        text: speedChip.modelData.label
                        selected: speedChip.modelData.selected
                        Accessible.name: "سرعت " + speedChip.modelData.label
                        leftPadding: 12; rightPadding: 12; topPadding: 8; bottomPadding: 8
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        implicitHeight: implicitContentHeight + topPadding + bottomPadding
                        font.family: LmsTheme.fontFamily
                        font.weight: Font.ExtraBold
                        font.pixelSize: 12
                        contentItem: Text {
                            text: speedChip.text; font: speedChip.font
                            color: speedChip.selected ? "white" : Qt.rgba(1, 1, 1, 0.85)
                        }
                        background: Rectangle {
                            radius: 8
                            color: speedChip.selected ? "#1294F2" : Qt.rgba(1, 1, 1, 0.2)
                            FocusRing { shown: speedChip.visualFocus; itemRadius: 8; onDark: true }
                        }
                        onClicked: area.model.setPlaybackRate(speedChip.modelData.speed)
                    }
                }
                BarToggle {
                    on: !!area.hostWindow && area.hostWindow.visibility === Window.FullScreen
                    iconName: "fullscreen"
                    tip: "تمام صفحه"
                    onClicked: area.toggleFullScreen()
                }
            }
        }
    }

    LmsSpinner {
        anchors.centerIn: parent
        color: "white"
        running: !!area.model && area.model.buffering
        visible: opacity > 0
        opacity: running ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    ForensicMarksLayer {
        anchors.fill: parent
        marks: area.marks
        videoWidth: area.model ? area.model.videoWidth : 0
        videoHeight: area.model ? area.model.videoHeight : 0
    }

    SecureSeekBar {
        objectName: "seekBar"
        anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
        anchors.leftMargin: 8; anchors.rightMargin: 8; anchors.bottomMargin: 52
        positionMs: area.model ? area.model.positionMs : 0
        durationMs: area.model ? area.model.durationMs : 0
        bufferedMs: area.model ? area.model.bufferedMs : 0
        enabled: !!area.model
        busy: !!area.model && area.model.seeking
        valueText: area.model ? area.model.seekValueText : ""
        onSeek: target => area.model.seekTo(target)
    }

    Rectangle {
        anchors.fill: parent
        visible: area.model && area.model.seeking
        color: Qt.rgba(0, 0, 0, 0.4)
        LmsSpinner { anchors.centerIn: parent; size: 36; color: "white"; running: parent.visible }
    }

    // A dropped link: a quiet sentence over the last picture, read out once by screen readers.
    Rectangle {
        objectName: "waitingForLink"
        // Hidden out of the window (see "Announcers" in ACCESSIBILITY.md).
        visible: !!area.model && area.model.waitingForLink && Window.window !== null
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        // Below the colour strip along the top edge.
        anchors.topMargin: 40
        width: Math.min(parent.width - 40, waitingRow.implicitWidth + 32)
        height: waitingRow.implicitHeight + 20
        radius: height / 2
        color: Qt.rgba(0x0B / 255, 0x12 / 255, 0x20 / 255, 0.82)
        // A notification, as Orca reads one unasked when it is shown; an alert it passes over.
        Accessible.role: Accessible.Notification
        Accessible.name: waitingLabel.text
        RowLayout {
            id: waitingRow
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 10
            LmsSpinner { size: 18; color: "white"; running: parent.visible }
            Text {
                id: waitingLabel
                Layout.fillWidth: true
                text: area.model ? area.model.waitingText : ""
                color: "#F1F5F9"
                font: LmsTheme.bodyMedium
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
        }
    }

    // Offers the next lesson once this one is complete.
    Rectangle {
        visible: area.model && area.model.showCompletedBanner
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: Math.min(parent.width - 40, 560)
        height: bannerRow.implicitHeight + 20
        radius: 16
        color: Qt.rgba(0x0B / 255, 0x12 / 255, 0x20 / 255, 0xF0 / 255)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.24)
        RowLayout {
            id: bannerRow
            anchors.fill: parent
            anchors.leftMargin: 8; anchors.rightMargin: 12; anchors.topMargin: 10; anchors.bottomMargin: 10
            spacing: 10
            LmsIcon { name: "check-circle"; size: 24; color: "#22C55E" }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { text: "تکمیل‌شده"; color: Qt.rgba(1, 1, 1, 0.7); font.family: LmsTheme.fontFamily; font.weight: Font.DemiBold }
                Label {
                    Layout.fillWidth: true
                    text: "جلسه بعد" + ": " + (area.model ? area.model.nextLessonTitle : "")
                    color: "white"; font.family: LmsTheme.fontFamily; font.weight: Font.Bold
                    elide: Text.ElideRight; maximumLineCount: 1
                    horizontalAlignment: Text.AlignLeft
                }
            }
            Button {
                id: nextButton
                text: "پخش جلسه بعد"
                highlighted: true
                focusPolicy: Qt.StrongFocus
                Accessible.name: text + ": " + (area.model ? area.model.nextLessonTitle : "")
                Accessible.onPressAction: clicked()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                font.family: LmsTheme.fontFamily
                onClicked: area.model.openNextLesson()
                FocusRing { shown: nextButton.visualFocus; itemRadius: 4; onDark: true }
            }
            IconButton {
                iconName: "close"
                iconSize: 18
                iconColor: Qt.rgba(1, 1, 1, 0.7)
                onDark: true
                // The platform's "close" as the tooltip; the name says what closes.
                tip: "بستن"
                name: "بستن پیشنهاد جلسه‌ی بعد"
                onClicked: area.model.dismissCompletedBanner()
            }
        }
    }
}
