import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The end of a course's summary card while the course is not owned: the discount code with its
// preview, then the plan and the ways to pay, or the sentence that no way is open.
ColumnLayout {
    id: root
    required property CheckoutModel model

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        LmsTextField {
            id: couponField
            Layout.fillWidth: true
            label: "کد تخفیف"
            text: root.model.couponText
            horizontalAlignment: TextInput.AlignLeft
            LayoutMirroring.enabled: false
            enabled: !root.model.busy
            onTextEdited: root.model.couponText = text
            onAccepted: root.model.applyCoupon()
        }
        TonalButton {
            text: "اعمال کد"
            Accessible.name: "اعمال کد تخفیف"
            enabled: !root.model.busy
            onClicked: root.model.applyCoupon()
        }
    }
    Text {
        Layout.topMargin: 8
        Layout.fillWidth: true
        visible: root.model.quoteMessage.length > 0
        text: root.model.quoteMessage
        wrapMode: Text.Wrap
        font.family: LmsTheme.fontFamily
        font.pixelSize: LmsTheme.bodyMedium.pixelSize
        font.weight: Font.DemiBold
        color: "#22C55E"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        // The code's effect is read as it appears: the focus stays in the field or on the button.
        SpokenNotice { text: root.model.quoteMessage }
    }
    CheckoutPaymentActions {
        Layout.fillWidth: true
        visible: root.model.gatewayEnabled || root.model.transferEnabled
        model: root.model
    }
    Text {
        Layout.topMargin: 16
        Layout.fillWidth: true
        visible: !root.model.gatewayEnabled && !root.model.transferEnabled
        text: "در حال حاضر روش پرداختی فعال نیست. با پشتیبانی تماس بگیرید."
        wrapMode: Text.Wrap
        font.family: LmsTheme.fontFamily
        font.pixelSize: LmsTheme.bodyMedium.pixelSize
        color: "#EF4444"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
