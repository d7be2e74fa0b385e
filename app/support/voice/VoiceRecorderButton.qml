import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarnik.App
import Tarnik.Ui

// The reply box's record button: one press starts recording from the microphone, the next stops
// it and hands the file over. While recording it shows the time so far. The recorder is the
// page's, made by the application; the page going away abandons a recording in progress.
RowLayout {
    id: root
    required property VoiceRecorder recorder
    // A finished recording, kept in the temporary folder.
    signal recorded(string filePath, int durationMs)

    readonly property bool recording: root.recorder.recording
    property alias microphoneDialog: dialog

    spacing: 4

    Connections {
        target: root.recorder
        function onRecorded(filePath, durationMs) { root.recorded(filePath, durationMs) }
        function onMicrophoneRefused() { dialog.open() }
    }

    // A check box underneath, on while recording: one name for a screen reader, which hears the
    // state change (a name that changes on a focused control does not reach it with Qt 6.4).
    IconToggle {
        id: button
        objectName: "voiceRecordButton"
        readonly property string stateTip: root.recorder.recording ? "توقف ضبط" : "ضبط پیام صوتی"

        Layout.preferredWidth: 40
        Layout.preferredHeight: 40
        // Not disabled while the file is finished: that would take the keyboard focus away.
        enabled: root.enabled
        on: root.recorder.recording
        name: "ضبط پیام صوتی"
        // Its own tooltip: the shared one keeps the text it had when its delay began, and this
        // one changes between record and stop while it waits.
        ToolTip {
            visible: button.hovered || button.visualFocus
            text: button.stateTip
            delay: 400
        }
        onClicked: if (!root.recorder.stopping) root.recorder.toggle()

        contentItem: Item {
            VoiceIcon {
                anchors.centerIn: parent
                size: 26
                name: root.recorder.recording ? "stop-circle" : "mic"
                color: !button.enabled || root.recorder.stopping ? LmsTheme.outline
                     : root.recorder.recording ? "#CF222E" : LmsTheme.primary
            }
        }
    }

    Text {
        visible: root.recorder.recording
        text: root.recorder.elapsedText
        font.family: LmsTheme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Bold
        color: "#CF222E"
        Accessible.role: Accessible.StaticText
        Accessible.name: "زمان ضبط " + text
    }

    MicrophoneDialog {
        id: dialog
        parent: T.Overlay.overlay
    }
}
