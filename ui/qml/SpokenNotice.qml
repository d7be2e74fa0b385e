import QtQuick

// Has a screen reader read `text` as it appears, wherever the focus is: Qt 6.4 has no call for
// that, and Orca reads a notification that becomes shown (see "Messages that appear by themselves"
// in ACCESSIBILITY.md). It draws nothing and shows while its parent shows and it has words.
Item {
    property string text

    // Hidden out of the window (see "Announcers" in ACCESSIBILITY.md).
    visible: text.length > 0 && Window.window !== null
    Accessible.role: Accessible.Notification
    Accessible.name: text
}
