import QtQuick
import Tarnik.Ui

// The mark at the end of a lesson row: done, locked, play, or play with the percent watched.
// `mark` and `percentLabel` come from the page's view model.
Column {
    id: root
    required property string mark
    required property string percentLabel

    spacing: 2
    Accessible.role: Accessible.StaticText
    Accessible.name: mark === "completed" ? "تکمیل‌شده"
                   : mark === "locked" ? "قفل"
                   : mark === "resume" ? "ادامه پخش " + percentLabel : "پخش"

    LmsIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        size: 24
        name: root.mark === "completed" ? "check-circle" : root.mark === "locked" ? "lock" : "play-circle"
        color: root.mark === "completed" ? LmsTheme.success
             : root.mark === "locked" ? LmsTheme.secondaryText : LmsTheme.primary
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.mark === "resume"
        text: root.percentLabel
        font.family: LmsTheme.fontFamily
        font.pixelSize: LmsTheme.labelSmall.pixelSize
        font.weight: Font.Bold
        color: LmsTheme.secondaryText
    }
}
