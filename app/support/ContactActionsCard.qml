import QtQuick
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The platform's public contact channels as buttons, with the introduction when asked for.
LmsCard {
    id: root
    required property ContactActions actions
    property bool showBlurb: true

    padding: 18
    implicitHeight: column.implicitHeight + 2 * padding

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        Text {
            Layout.fillWidth: true
            text: root.actions.heading
            font.family: LmsTheme.fontFamily
            font.pixelSize: 16
            font.weight: Font.ExtraBold
            color: LmsTheme.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: root.showBlurb && root.actions.blurb.length > 0
            text: root.actions.blurb
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            color: LmsTheme.secondaryText
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 14
            visible: root.actions.channels.length > 0
            spacing: 10
            Repeater {
                model: root.actions.channels
                delegate: SupportButton {
                    required property contactChannel modelData
                    required property int index
                    objectName: "contactButton"
                    text: modelData.displayLabel
                    Accessible.name: modelData.label
                    iconName: modelData.icon
                    filled: modelData.filled
                    onClicked: root.actions.open(index)
                }
            }
        }
    }
}
