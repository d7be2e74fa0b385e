import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// Paying by bank transfer: the account to transfer to (selectable, to copy), what to pay now,
// the transfer details, and the step the reservation is at.
Rectangle {
    id: root
    required property CheckoutModel model

    implicitHeight: content.implicitHeight + 28
    radius: 14
    color: Qt.rgba(0.0706, 0.5804, 0.949, 0.06)
    border.color: Qt.rgba(0.0706, 0.5804, 0.949, 0.20)
    border.width: 1

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 0

        Text {
            Layout.bottomMargin: 8
            text: "پرداخت از طریق شبا"
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.titleSmall.pixelSize
            font.weight: Font.ExtraBold
            color: LmsTheme.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
            // The block opens below the button that stays focused: a screen reader says so.
            SpokenNotice { text: "اطلاعات واریز از طریق شبا در ادامه آمده است." }
        }
        Text {
            visible: root.model.transferAccountHolder.length > 0
            text: "نام صاحب شبا"
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            color: "#6B7280"
        }
        TextEdit {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            visible: root.model.transferAccountHolder.length > 0
            text: root.model.transferAccountHolder
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodyMedium.pixelSize
            font.weight: Font.ExtraBold
            color: LmsTheme.text
            activeFocusOnTab: true
            Accessible.role: Accessible.StaticText
            Accessible.name: "نام صاحب شبا: " + text
        }
        Text {
            visible: root.model.transferAccountNumber.length > 0
            text: "شبا برای واریز"
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            color: "#6B7280"
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            visible: root.model.transferAccountNumber.length > 0
            spacing: 8
            TextEdit {
                id: accountNumber
                Layout.fillWidth: true
                text: root.model.transferAccountNumber
                readOnly: true
                selectByMouse: true
                LayoutMirroring.enabled: false
                horizontalAlignment: TextEdit.AlignLeft
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.bodyMedium.pixelSize
                font.weight: Font.ExtraBold
                font.letterSpacing: 0.4
                color: LmsTheme.text
                activeFocusOnTab: true
                Accessible.role: Accessible.StaticText
                Accessible.name: "شماره شبا برای واریز: " + text
            }
            TonalButton {
                text: copied.running ? "کپی شد" : "کپی"
                Accessible.name: "کپی شماره شبا"
                onClicked: {
                    accountNumber.selectAll()
                    accountNumber.copy()
                    accountNumber.deselect()
                    copied.restart()
                }
                Timer { id: copied; interval: 2000 }
            }
        }
        Text {
            Layout.fillWidth: true
            text: root.model.transferAmountLine
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodyMedium.pixelSize
            font.weight: Font.Bold
            color: LmsTheme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: root.model.transferExplanation
            wrapMode: Text.Wrap
            lineHeight: 1.45
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            color: "#6B7280"
        }
        LmsTextArea {
            Layout.topMargin: 10
            Layout.fillWidth: true
            label: "شماره پیگیری، زمان واریز یا توضیحات پرداخت را وارد کنید"
            errorText: root.model.transferMessage
            text: root.model.transferDetails
            onEdited: value => { if (value !== root.model.transferDetails) root.model.transferDetails = value }
        }
        TonalButton {
            Layout.topMargin: 12
            Layout.fillWidth: true
            visible: root.model.transferStatus === "awaiting_transfer"
            text: "ثبت اطلاعات واریز"
            enabled: !root.model.busy
            onClicked: root.model.submitTransferDetails()
        }
        Text {
            Layout.topMargin: 12
            Layout.fillWidth: true
            visible: root.model.transferStatus === "awaiting_review"
            text: "رزرو شما در انتظار تأیید مدیر است."
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodyMedium.pixelSize
            font.weight: Font.Bold
            color: "#F59E0B"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TonalButton {
            Layout.topMargin: 12
            Layout.fillWidth: true
            visible: root.model.transferStatus !== "awaiting_transfer" && root.model.transferStatus !== "awaiting_review"
            text: "رزرو و پرداخت با شبا"
            Accessible.name: "رزرو واریز به شبا"
            enabled: !root.model.busy
            onClicked: root.model.reserveTransfer()
        }
    }
}
