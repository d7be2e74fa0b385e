pragma ComponentBehavior: Bound

import QtQuick
import Tarnik.Ui
import Tarnik.Player

// The student's marks over the picture: a large faint line that moves every 30 s, a small copy
// in the picture's top-left corner, and the account's colour strip on the top or bottom edge.
// None of it takes the pointer.
Item {
    id: marksLayer

    required property ForensicMarksState marks
    property int videoWidth: 0
    property int videoHeight: 0

    readonly property real pictureW: Math.max(1, Math.min(100000, videoWidth > 0 ? videoWidth : 32))
    readonly property real pictureH: Math.max(1, Math.min(100000, videoHeight > 0 ? videoHeight : 18))
    readonly property real fit: width > 0 && height > 0 ? Math.min(width / pictureW, height / pictureH) : 0
    readonly property rect picture: fit > 0
        ? Qt.rect((width - pictureW * fit) / 2, (height - pictureH * fit) / 2, pictureW * fit, pictureH * fit)
        : Qt.rect(0, 0, width, height)

    enabled: false
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    component UserMark: Text {
        color: Qt.rgba(1, 1, 1, 0.22)
        font.family: LmsTheme.fontFamily
        font.weight: Font.Bold
        font.letterSpacing: 0.4
        style: Text.Raised
        styleColor: Qt.rgba(0, 0, 0, 0.18)
        horizontalAlignment: Text.AlignHCenter
    }

    UserMark {
        id: moving
        text: marksLayer.marks.markText
        font.pixelSize: 32
        x: (marksLayer.width - width) * (marksLayer.marks.markX + 1) / 2
        y: (marksLayer.height - height) * (marksLayer.marks.markY + 1) / 2
        Behavior on x { NumberAnimation { duration: 700; easing.type: Easing.InOutQuad } }
        Behavior on y { NumberAnimation { duration: 700; easing.type: Easing.InOutQuad } }
    }
    UserMark {
        text: marksLayer.marks.markText
        font.pixelSize: 14
        x: marksLayer.picture.x + 12
        y: marksLayer.picture.y + 12
    }
    Row {
        visible: marksLayer.marks.colors.length > 0
        x: marksLayer.picture.x
        width: marksLayer.picture.width
        height: 8
        y: marksLayer.picture.y + (marksLayer.picture.height - 8) * marksLayer.marks.leakBarEdge
        Behavior on y { NumberAnimation { duration: 90; easing.type: Easing.InOutQuad } }
        Repeater {
            model: marksLayer.marks.colors
            delegate: Rectangle {
                id: stripe
                required property var modelData
                required property int index
                width: (marksLayer.picture.width - (marksLayer.marks.colors.length - 1)) / marksLayer.marks.colors.length + (stripe.index > 0 ? 1 : 0)
                height: 8
                color: stripe.modelData
                Rectangle { visible: stripe.index > 0; width: 1; height: 8; color: "#E6000000" }
            }
        }
    }
}
