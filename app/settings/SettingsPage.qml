import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The student's profile: picture, display name, mobile number, the notification switches, and
// the ways to payments and out.
Item {
    id: page

    required property SettingsViewModel model

    component OutlinedAction: Button {
        id: action
        property string iconName
        // Apart from the sidebar's entry of the same label, which a screen reader reads too.
        property string accessibleName: text
        Layout.fillWidth: true
        Accessible.name: accessibleName
        Accessible.onPressAction: clicked()
        focusPolicy: Qt.StrongFocus
        font: LmsTheme.labelLarge
        topPadding: 12
        bottomPadding: 12
        background: Rectangle {
            radius: LmsTheme.filledButtonRadius
            color: action.down ? LmsTheme.primaryContainer : action.hovered ? Qt.rgba(0.07, 0.58, 0.95, 0.06) : "transparent"
            border.width: 1
            border.color: LmsTheme.outline
            FocusRing { shown: action.visualFocus; itemRadius: LmsTheme.filledButtonRadius }
        }
        contentItem: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            LmsIcon { name: action.iconName; size: 20; color: LmsTheme.primary }
            Label { text: action.text; font: action.font; color: LmsTheme.primary }
            Item { Layout.fillWidth: true }
        }
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش تنظیمات" }

        ColumnLayout {
            width: Math.min(520, parent.width)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0

            ItemDelegate {
                id: avatarButton
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                enabled: !page.model.busy
                padding: 0
                // The button under it does the same for the keyboard and a screen reader.
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
                background: Item { }
                contentItem: LmsAvatar {
                    radius: 48
                    name: page.model.avatarName
                    url: page.model.avatarUrl
                    opacity: avatarButton.enabled ? 1 : 0.6
                }
                onClicked: page.model.changePicture()
            }
            Button {
                id: pictureButton
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                flat: true
                enabled: !page.model.busy
                text: "تغییر تصویر پروفایل"
                Accessible.name: text
                font: LmsTheme.labelLarge
                contentItem: Label {
                    text: pictureButton.text
                    font: pictureButton.font
                    color: pictureButton.enabled ? LmsTheme.primary : LmsTheme.secondaryText
                }
                Accessible.onPressAction: if (enabled) clicked()
                onClicked: page.model.changePicture()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Item {
                    FocusRing { shown: pictureButton.visualFocus; gap: 0; itemRadius: 8 }
                }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "برای بارگذاری تصویر پروفایل کلیک کنید"
                font: LmsTheme.bodySmall
                color: LmsTheme.secondaryText
            }
            LmsTextField {
                id: nameField
                Layout.fillWidth: true
                Layout.topMargin: 24
                label: "نام"
                text: page.model.name
                onTextEdited: page.model.name = text
                onAccepted: page.model.saveName()
                Component.onCompleted: forceActiveFocus()
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 8
                // The number reads left to right inside the right-to-left page.
                text: page.model.phone.length > 0 ? "\u202A" + page.model.phone + "\u202C" : ""
                font: LmsTheme.bodyMedium
                color: LmsTheme.secondaryText
                horizontalAlignment: Text.AlignLeft
                Accessible.name: "شماره موبایل " + page.model.phone
            }
            AppErrorText {
                Layout.fillWidth: true
                Layout.topMargin: 12
                visible: page.model.errorText.length > 0
                message: page.model.errorText
            }
            PrimaryButton {
                Layout.topMargin: 16
                text: "ذخیره نام"
                loading: page.model.busy
                callback: function() { page.model.saveName() }
            }
            Loader {
                Layout.fillWidth: true
                Layout.topMargin: 24
                active: page.model.notifications !== null
                visible: active
                sourceComponent: NotificationSwitches { settings: page.model.notifications }
            }
            OutlinedAction {
                Layout.topMargin: 12
                text: "پرداخت‌ها و صورت‌حساب"
                accessibleName: "رفتن به پرداخت‌ها و صورت‌حساب از تنظیمات"
                iconName: "receipt"
                onClicked: page.model.openPayments()
            }
            OutlinedAction {
                Layout.topMargin: 12
                Layout.bottomMargin: 16
                text: "خروج"
                accessibleName: "خروج از حساب کاربری"
                iconName: "logout"
                onClicked: page.model.logout()
            }
        }
    }
}
