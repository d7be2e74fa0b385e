import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The only page a signed-out student sees: one card asking for the mobile number, then the
// SMS code, and for a new number also the name and national ID.
Item {
    id: page

    required property LoginViewModel model

    function focusField(field) {
        if (field === LoginViewModel.NameField)
            nameField.forceActiveFocus()
        else if (field === LoginViewModel.NationalIdField)
            nationalIdField.forceActiveFocus()
        else if (field === LoginViewModel.CodeField)
            codeField.forceActiveFocus()
        else
            phoneField.forceActiveFocus()
    }

    Connections {
        target: page.model
        function onFocusRequested(field) { Qt.callLater(page.focusField, field) }
    }
    Component.onCompleted: Qt.callLater(page.focusField, LoginViewModel.PhoneField)

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش صفحه‌ی ورود" }

        Item {
            width: parent.width
            implicitHeight: Math.max(page.height, card.implicitHeight + 48)

            LmsCard {
                id: card
                anchors.centerIn: parent
                width: Math.min(440, page.width - 32)
                padding: 32

                ColumnLayout {
                    width: parent.width
                    spacing: 14

                    Rectangle {
                        Layout.alignment: Qt.AlignLeft  // the start side once mirrored
                        width: 56; height: 56; radius: 28
                        color: LmsTheme.primaryContainer
                        LmsIcon {
                            anchors.centerIn: parent
                            name: "book"
                            color: LmsTheme.primaryContainerForeground
                            size: 28
                        }
                    }
                    Label {
                        text: page.model.title
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: 24
                        font.weight: Font.Bold
                        color: LmsTheme.text
                        Accessible.role: Accessible.Heading
                    }
                    Label {
                        Layout.fillWidth: true
                        text: page.model.subtitle
                        wrapMode: Text.WordWrap
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: 14
                        color: LmsTheme.secondaryText
                    }
                    LmsTextField {
                        id: nameField
                        Layout.fillWidth: true
                        visible: page.model.signupMode
                        label: "نام *"
                        text: page.model.name
                        onTextChanged: page.model.name = text
                        onAccepted: nationalIdField.forceActiveFocus()
                    }
                    LmsTextField {
                        id: nationalIdField
                        Layout.fillWidth: true
                        visible: page.model.signupMode
                        label: "کد ملی *"
                        digitsOnly: true
                        text: page.model.nationalId
                        onTextChanged: page.model.nationalId = text
                        onAccepted: codeField.forceActiveFocus()
                    }
                    Label {
                        visible: page.model.signupMode
                        text: "الزامی · 10 رقم · بعد از ثبت قابل تغییر نیست"
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: 12
                        color: LmsTheme.secondaryText
                    }
                    LmsTextField {
                        id: phoneField
                        Layout.fillWidth: true
                        label: "شماره موبایل"
                        digitsOnly: true
                        text: page.model.phone
                        onTextChanged: page.model.phone = text
                        onAccepted: page.model.codeSent ? codeField.forceActiveFocus() : page.model.submit()
                    }
                    LmsTextField {
                        id: codeField
                        Layout.fillWidth: true
                        visible: page.model.codeSent
                        label: "کد پیامک"
                        digitsOnly: true
                        text: page.model.code
                        onTextChanged: page.model.code = text
                        onAccepted: page.model.submit()
                    }
                    AppErrorText {
                        Layout.fillWidth: true
                        visible: page.model.errorText.length > 0
                        message: page.model.errorText
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: terms.implicitHeight + 24
                        radius: 12
                        color: Qt.rgba(0.07, 0.58, 0.95, 0.06)
                        border.color: Qt.rgba(0.07, 0.58, 0.95, 0.18)
                        ColumnLayout {
                            id: terms
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 6
                            Label {
                                text: "شرایط استفاده"
                                font.family: LmsTheme.fontFamily
                                font.weight: Font.Bold
                                color: LmsTheme.primary
                            }
                            Label {
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                font.family: LmsTheme.fontFamily
                                font.pixelSize: 12
                                color: LmsTheme.secondaryText
                                text: "واگذاری یا دادن شماره موبایل خود به دیگران برای ثبت‌نام ممنوع است. اگر این کار را انجام دهید و محتوا یا پروژه نشت کند، مسئولیت آن بر عهده شماست.\n\nورود یا ثبت‌نام به معنای پذیرش همین شرط است. همه حقوق نرم‌افزار و دوره‌ها برای ترنیک محفوظ است."
                            }
                        }
                    }
                    PrimaryButton {
                        Layout.fillWidth: true
                        text: page.model.buttonLabel
                        loading: page.model.busy
                        callback: () => page.model.submit()
                    }
                }
            }
        }
    }
}
