import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// A voice message in a bubble: the play button and its label, the caption, and the sentence of
// a clip that could not be played.
ColumnLayout {
    id: root
    required property VoiceClipPlayer player
    // -1 when the server gave no duration.
    property int durationMs: -1
    property string caption

    spacing: 0

    RowLayout {
        spacing: 8

        // A check box underneath, on while the clip plays: a screen reader hears its state.
        IconToggle {
            id: playButton
            objectName: "voicePlayButton"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            enabled: !root.player.loading
            on: root.player.playing
            name: root.player.accessibleName(root.durationMs, root.caption)
            Accessible.description: root.player.playing ? "در حال پخش" : ""
            onClicked: root.player.toggle()

            contentItem: Item {
                LmsSpinner {
                    anchors.centerIn: parent
                    visible: root.player.loading
                    size: 22
                    strokeWidth: 2.4
                }
                VoiceIcon {
                    anchors.centerIn: parent
                    visible: !root.player.loading
                    size: 34
                    name: root.player.playing ? "pause-circle" : "play-circle"
                    color: LmsTheme.primary
                }
            }
        }

        Text {
            Layout.fillWidth: true
            text: root.player.label(root.durationMs)
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
            color: LmsTheme.text
            elide: Text.ElideRight
        }
    }

    Text {
        Layout.topMargin: 4
        Layout.fillWidth: true
        visible: root.caption.trim().length > 0
        text: root.caption.trim()
        wrapMode: Text.Wrap
        lineHeight: 1.45
        font.family: LmsTheme.fontFamily
        font.pixelSize: 14
        color: LmsTheme.text
    }

    Text {
        Layout.fillWidth: true
        visible: root.player.errorText.length > 0
        text: root.player.errorText
        wrapMode: Text.Wrap
        font.family: LmsTheme.fontFamily
        font.pixelSize: 13
        color: "#CF222E"
    }
}
