import QtQuick
import QtQuick.Window

// Shown instead of everything else on a computer the program does not support.
Window {
    width: 520
    height: 200
    title: ""
    visible: false

    Text {
        anchors.fill: parent
        anchors.margins: 24
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        text: "این برنامه فقط روی ویندوز و مک (ARM64 و x64) پشتیبانی می‌شود."
    }
}
