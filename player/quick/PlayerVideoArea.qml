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
    Accessible.role: Accessible.Animation
    Accessible.name: "ویدیوی جلسه"
    Component.onCompleted: forceActiveFocus()

    function showBar() { barShown = true; hideTimer.restart() }
    readonly property var hostWindow: Window.window
    function toggleFullScreen() {
        if (hostWindow)
            hostWindow.visibility = hostWindow.visibility === Window.FullScreen ? Window.Windowed : Window.FullScreen
    }
    component BarButton: ToolButton {
        id: barButton
        property string iconName
        property string label
        implicitWidth: 40
        implicitHeight: 40
        Accessible.name: label
        ToolTip.visible: hovered
        ToolTip.text: label
        contentItem: LmsIcon { name: barButton.iconName; size: 28; color: "white" }
        background: Rectangle { radius: 20; color: barButton.hovered ? Qt.rgba(1, 1, 1, 0.24) : "transparent" }
    }

    Timer { id: hideTimer; interval: 3000; onTriggered: area.barShown = false }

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
        opacity: area.barShown ? 1 : 0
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
        RowLayout {
            // The bar reads left to right like every player's.
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
            anchors.leftMargin: 16; anchors.rightMargin: 16
            height: 56
            spacing: 4
            BarButton {
                iconName: area.model && area.model.playing ? "pause" : "play"
                label: area.model && area.model.playing ? "توقف" : "پخش"
                onClicked: area.model.togglePlay()
            }
            BarButton { iconName: "replay-10"; label: "۱۰ ثانیه عقب"; onClicked: area.model.seekBy(-10) }
            BarButton { iconName: "forward-10"; label: "۱۰ ثانیه جلو"; onClicked: area.model.seekBy(10) }
            BarButton {
                id: volumeButton
                iconName: !area.model || area.model.volume === 0 || area.model.muted ? "volume-off"
                        : area.model.volume < 50 ? "volume-low" : "volume-high"
                label: "صدا"
                onClicked: area.model.toggleMute()
                WheelHandler { onWheel: event => area.model.changeVolume(event.angleDelta.y > 0 ? 5 : -5) }
            }
            Slider {
                id: volumeSlider
                Layout.preferredWidth: volumeButton.hovered || hovered || pressed ? 52 : 0
                visible: Layout.preferredWidth > 0
                from: 0; to: 100
                value: area.model ? (area.model.muted ? 0 : area.model.volume) : 100
                onMoved: area.model.setVolume(Math.round(value))
                Accessible.name: "بلندی صدا"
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
                model: area.model ? area.model.speeds : []
                delegate: Button {
                    id: speedChip
                    required property var modelData
                    Layout.leftMargin: 4; Layout.rightMargin: 4
                    text: speedChip.modelData.label
                    Accessible.name: "سرعت " + speedChip.modelData.label
                    leftPadding: 12; rightPadding: 12; topPadding: 8; bottomPadding: 8
                    font.family: LmsTheme.fontFamily
                    font.weight: Font.ExtraBold
                    font.pixelSize: 12
                    contentItem: Text {
                        text: speedChip.text; font: speedChip.font
                        color: speedChip.modelData.selected ? "white" : Qt.rgba(1, 1, 1, 0.85)
                    }
                    background: Rectangle { radius: 8; color: speedChip.modelData.selected ? "#1294F2" : Qt.rgba(1, 1, 1, 0.2) }
                    onClicked: area.model.setPlaybackRate(speedChip.modelData.speed)
                }
            }
            BarButton {
                iconName: "fullscreen"
                label: "تمام صفحه"
                onClicked: area.toggleFullScreen()
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: area.model && area.model.buffering
        opacity: running ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        palette.dark: "white"
    }

    ForensicMarksLayer {
        anchors.fill: parent
        marks: area.marks
        videoWidth: area.model ? area.model.videoWidth : 0
        videoHeight: area.model ? area.model.videoHeight : 0
    }

    SecureSeekBar {
        anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
        anchors.leftMargin: 8; anchors.rightMargin: 8; anchors.bottomMargin: 52
        positionMs: area.model ? area.model.positionMs : 0
        durationMs: area.model ? area.model.durationMs : 0
        bufferedMs: area.model ? area.model.bufferedMs : 0
        enabled: area.model && !area.model.seeking
        onSeek: target => area.model.seekTo(target)
    }

    Rectangle {
        anchors.fill: parent
        visible: area.model && area.model.seeking
        color: Qt.rgba(0, 0, 0, 0.4)
        BusyIndicator { anchors.centerIn: parent; width: 36; height: 36; running: parent.visible; palette.dark: "white" }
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
                text: "پخش جلسه بعد"
                highlighted: true
                Accessible.name: text
                font.family: LmsTheme.fontFamily
                onClicked: area.model.openNextLesson()
            }
            ToolButton {
                Accessible.name: "بستن"
                ToolTip.visible: hovered
                ToolTip.text: "بستن"
                contentItem: LmsIcon { name: "close"; size: 18; color: Qt.rgba(1, 1, 1, 0.7) }
                onClicked: area.model.dismissCompletedBanner()
            }
        }
    }
}
