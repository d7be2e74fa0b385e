import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.Ui

// The invitation to talk before buying; once the contact details arrive, the ways to reach us.
// `contact` is CourseDetailViewModel.contact; `request` asks for it (each time this is built).
Item {
    id: root
    property var contact: ({})
    property var request: null
    readonly property bool loaded: contact.loaded === true
    readonly property string sentence: "قبل از خرید می‌توانید از طریق تلگرام یا واتساپ با ما گفتگو کنید."

    implicitHeight: loaded ? details.implicitHeight : box.implicitHeight
    Component.onCompleted: if (typeof request === "function") request()

    Rectangle {
        id: box
        visible: !root.loaded
        width: parent.width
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
            color: LmsTheme.text
        }
    }
    ColumnLayout {
        id: details
        visible: root.loaded
        width: parent.width
        spacing: 10
        Text {
            Layout.fillWidth: true
            text: root.sentence
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodyMedium.pixelSize
            font.weight: Font.Bold
            color: LmsTheme.text
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [
                    { label: "تلگرام", url: root.contact.telegramUrl || "" },
                    { label: "واتساپ", url: root.contact.whatsappUrl || "" },
                    { label: "تماس تلفنی", url: root.contact.phone ? "tel:" + root.contact.phone : "" }
                // Only web and telephone addresses are handed to the system.
                ].filter(entry => /^(https?:\/\/|tel:)/i.test(entry.url))
                delegate: Button {
                    required property var modelData
                    text: modelData.label
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: text
                    font.family: LmsTheme.fontFamily
                    onClicked: Qt.openUrlExternally(modelData.url)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                }
            }
        }
    }
}
