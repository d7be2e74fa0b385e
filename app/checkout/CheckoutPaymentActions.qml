import QtQuick
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The plan picker and the pay buttons, with the bank-transfer panel under them once opened.
ColumnLayout {
    id: root
    required property CheckoutModel model

    spacing: 0

    PaymentPlanPicker {
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        Layout.fillWidth: true
        model: root.model
    }
    SweepBorderButton {
        visible: root.model.gatewayEnabled
        text: root.model.gatewayLabel
        Accessible.name: "خرید با درگاه پرداخت: " + root.model.gatewayLabel
        busy: root.model.busy
        staticBorder: LmsTheme.reduceMotion
        color1: "#1294F2"
        color2: "#5EEAD4"
        color3: "#0B7AD4"
        color4: "#1294F2"
        callback: () => root.model.startGatewayPayment()
    }
    SweepBorderButton {
        Layout.topMargin: root.model.gatewayEnabled ? 10 : 0
        visible: root.model.transferEnabled
        filled: false
        text: "رزرو و پرداخت با شبا"
        Accessible.name: "خرید با واریز به شبا"
        busy: root.model.busy
        staticBorder: LmsTheme.reduceMotion
        color1: "#0B7AD4"
        color2: "#F59E0B"
        color3: "#1294F2"
        color4: "#0B7AD4"
        callback: () => root.model.pressTransferButton()
    }
    ShebaReserveBlock {
        Layout.topMargin: 12
        Layout.fillWidth: true
        visible: root.model.transferEnabled && root.model.transferPanelOpen
        model: root.model
    }
}
