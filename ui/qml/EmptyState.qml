import QtQuick

// A page with nothing to list: a large outline icon over a centred message.
Item {
    id: root
    property string message
    property string icon: "inbox"

    implicitWidth: column.implicitWidth + 64
    implicitHeight: column.implicitHeight + 64
    Accessible.role: Accessible.StaticText
    Accessible.name: message

    // Read out as it appears: a search that finds nothing says so while the keyboard stays in
    // the field.
    SpokenNotice { text: root.message }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 12

        LmsIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 56
            strokeWidth: 1.4
            color: LmsTheme.outline
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            // One line when it fits, else wrapped inside the 32-pixel margins.
            width: Math.min(implicitWidth, Math.max(0, root.width - 64))
            text: root.message
            font: LmsTheme.titleMedium
            color: LmsTheme.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
