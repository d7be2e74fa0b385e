import QtQuick
import QtQuick.Controls.Basic
import Tarnik.App
import Tarnik.Ui

// Shown when the microphone could not be used: how to allow it on this operating system, with a
// button to the system's microphone privacy page where there is one.
Dialog {
    id: root
    PopupFocusReturn { popup: root }
    readonly property alias help: help

    MicrophoneHelp {
        id: help
    }

    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 420, 420)
    padding: 20
    title: help.title
    font.family: LmsTheme.fontFamily

    background: Rectangle { radius: 20; color: LmsTheme.cardColor }
    header: Text {
        padding: 20
        bottomPadding: 4
        text: root.title
        font.family: LmsTheme.fontFamily
        font.pixelSize: LmsTheme.titleMedium.pixelSize
        font.weight: Font.ExtraBold
        color: LmsTheme.text
    }

    contentItem: Text {
        objectName: "microphoneMessage"
        text: help.message
        wrapMode: Text.Wrap
        lineHeight: 1.45
        font.family: LmsTheme.fontFamily
        font.pixelSize: 14
        color: LmsTheme.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    footer: Flow {
        padding: 20
        topPadding: 8
        spacing: 8
        TonalButton {
            objectName: "microphoneOkButton"
            text: "باشه"
            Accessible.name: "باشه، بستن " + help.title
            onClicked: root.close()
        }
        TonalButton {
            objectName: "microphoneSettingsButton"
            visible: help.canOpenSettings
            text: "باز کردن تنظیمات"
            Accessible.name: "باز کردن تنظیمات میکروفون سیستم"
            onClicked: {
                root.close()
                help.openSettings()
            }
        }
    }
}
