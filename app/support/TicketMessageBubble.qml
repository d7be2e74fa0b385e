import QtQuick
import QtQuick.Shapes
import Tarnik.App
import Tarnik.Ui

// One message: the student's at the start side, staff's at the end side, each with a sharper
// lower corner on its own side; a voice message shows its caption and length.
Item {
    id: root
    required property bool isStaff
    required property string author
    required property string timeText
    required property string body
    required property bool isVoice
    required property string voiceText
    required property string durationText
    required property string accessibleName
    required property int durationMs
    // None for a text message.
    property VoiceClipPlayer player: null

    implicitHeight: bubble.height + 10
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName

    Item {
        id: bubble
        // Mirrored with the window: left here is the right edge on screen.
        anchors.left: root.isStaff ? undefined : parent.left
        anchors.right: root.isStaff ? parent.right : undefined
        width: Math.min(560, root.width, Math.max(160, authorText.implicitWidth, timeLine.implicitWidth,
                                                  root.isVoice ? (root.player ? Math.max(260, playerBar.item ? playerBar.item.implicitWidth : 0)
                                                                              : caption.implicitWidth + length.implicitWidth + 10)
                                                               : bodyText.implicitWidth) + 28)
        height: content.implicitHeight + 24

        Shape {
            id: shape
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            // Corners 16, the lower one on the bubble's own side 4; drawn in screen coordinates.
            readonly property real w: width
            readonly property real h: height
            readonly property real bl: root.isStaff ? 4 : 16
            readonly property real br: root.isStaff ? 16 : 4
            ShapePath {
                strokeColor: root.isStaff ? Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.28) : "#E1E5EC"
                strokeWidth: 1
                fillColor: root.isStaff ? "#EAF5FF" : "#F7F8FA"
                PathSvg {
                    path: "M 16.5 0.5 H " + (shape.w - 16.5) + " A 16 16 0 0 1 " + (shape.w - 0.5) + " 16.5"
                          + " V " + (shape.h - 0.5 - shape.br) + " A " + shape.br + " " + shape.br + " 0 0 1 "
                          + (shape.w - 0.5 - shape.br) + " " + (shape.h - 0.5)
                          + " H " + (0.5 + shape.bl) + " A " + shape.bl + " " + shape.bl + " 0 0 1 0.5 " + (shape.h - 0.5 - shape.bl)
                          + " V 16.5 A 16 16 0 0 1 16.5 0.5 Z"
                }
            }
        }

        Column {
            id: content
            x: 14
            y: 12
            width: parent.width - 28
            spacing: 0

            Text {
                id: authorText
                width: parent.width
                text: root.author
                font.family: LmsTheme.fontFamily
                font.pixelSize: 13
                font.weight: Font.ExtraBold
                color: root.isStaff ? "#0B7AD4" : "#1C1D21"
            }
            // Stretched and start-aligned: a line of digits alone would otherwise sit on the left.
            Text {
                id: timeLine
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                visible: root.timeText.length > 0
                text: root.timeText
                font.family: LmsTheme.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: LmsTheme.secondaryText
            }
            Item { width: 1; height: 6 }
            Text {
                id: bodyText
                width: parent.width
                visible: !root.isVoice
                text: root.body
                wrapMode: Text.Wrap
                lineHeight: 1.55
                font.family: LmsTheme.fontFamily
                font.pixelSize: 14
                color: LmsTheme.text
            }
            // The clip's player where there is one; otherwise the caption and length only.
            Loader {
                id: playerBar
                width: parent.width
                active: root.isVoice && root.player !== null
                visible: active
                sourceComponent: VoicePlayerBar {
                    objectName: "voicePlayerBar"
                    width: playerBar.width
                    player: root.player
                    durationMs: root.durationMs > 0 ? root.durationMs : -1
                    caption: root.body
                }
            }
            Row {
                width: parent.width
                visible: root.isVoice && root.player === null
                spacing: 10
                Text {
                    id: caption
                    objectName: "voiceCaption"
                    text: root.voiceText
                    wrapMode: Text.Wrap
                    width: Math.min(implicitWidth, parent.width - length.implicitWidth - 10)
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 14
                    color: LmsTheme.text
                }
                Text {
                    id: length
                    objectName: "voiceLength"
                    text: root.durationText
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: LmsTheme.secondaryText
                }
            }
        }
    }
}
