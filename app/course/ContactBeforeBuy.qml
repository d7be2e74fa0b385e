import QtQuick
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The invitation to talk before buying; once the contact details arrive, the contact card under it.
// `request` asks for the details (each time this is built).
ColumnLayout {
    id: root
    required property ContactActions contact
    property var request: null
    readonly property string sentence: "قبل از خرید می‌توانید از طریق تلگرام یا واتساپ با ما گفتگو کنید."

    spacing: 10
    Component.onCompleted: if (typeof request === "function") request()

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: boxText.implicitHeight + 28
        radius: 14
        color: Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.08)
        Text {
            id: boxText
            anchors.fill: parent
            anchors.margins: 14
            text: root.sentence
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodyMedium.pixelSize
            font.weight: root.contact.loaded ? Font.Bold : Font.Normal
            color: LmsTheme.text
        }
    }
    ContactActionsCard {
        objectName: "contactCard"
        Layout.fillWidth: true
        visible: root.contact.loaded
        actions: root.contact
        showBlurb: false
    }
}
