import QtQuick
import QtQuick.Controls.Basic
import Tarnik.Ui

// The shell's navigator. A new page's content fades in over the last 72 % of 240 ms (ease-out
// cubic) while the covered page fades out over the first 55 % (ease-in); going back takes 200 ms.
StackView {
    id: navigator

    readonly property int forwardMs: LmsTheme.reduceMotion ? 0 : 240
    readonly property int reverseMs: LmsTheme.reduceMotion ? 0 : 200

    clip: true
    replaceEnter: Transition {
        SequentialAnimation {
            PropertyAction { property: "opacity"; value: 0 }
            PauseAnimation { duration: navigator.forwardMs * 0.28 }
            NumberAnimation {
                property: "opacity"; from: 0; to: 1
                duration: navigator.forwardMs * 0.72
                easing.type: Easing.OutCubic
            }
        }
    }
    replaceExit: Transition {
        NumberAnimation {
            property: "opacity"; from: 1; to: 0
            duration: navigator.forwardMs * 0.55
            easing.type: Easing.InQuad
        }
    }
    pushEnter: replaceEnter
    pushExit: replaceExit
    popEnter: Transition {
        NumberAnimation {
            property: "opacity"; from: 0; to: 1
            duration: navigator.reverseMs * 0.72
            easing.type: Easing.InCubic
        }
    }
    popExit: Transition {
        NumberAnimation {
            property: "opacity"; from: 1; to: 0
            duration: navigator.reverseMs * 0.55
            easing.type: Easing.InQuad
        }
    }
}
