import QtQuick
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// One instalment of a billing card: its amount and state, due and payment lines, and the
// actions the server allows. Every text comes from the row's model.
Rectangle {
    id: root
    required property real installmentId
    required property string title
    required property string stateWord
    required property string stateColor
    required property bool overdue
    required property string dueLine
    required property string paidLine
    required property string authorityLine
    required property string extendedLine
    required property bool canPay
    required property bool canExtend
    required property bool awaitingReview
    required property string gatewayLabel
    required property string shebaLabel
    required property string gatewayAccessibleName
    required property string shebaAccessibleName
    required property string extendAccessibleName
    required property bool busy

    property bool gatewayEnabled: true
    property bool transferEnabled: false

    signal payGateway()
    signal payTransfer()
    signal extend()

    radius: 14
    color: overdue ? Qt.rgba(0xEF / 255, 0x44 / 255, 0x44 / 255, 0.06) : Qt.rgba(0x12 / 255, 0x94 / 255, 0xF2 / 255, 0.04)
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: root.title
                wrapMode: Text.Wrap
                font.family: LmsTheme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
                color: LmsTheme.text
            }
            Text {
                text: root.stateWord
                font.family: LmsTheme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: root.stateColor
            }
        }
        Text {
            Layout.topMargin: 4
            Layout.fillWidth: true
            visible: root.dueLine.length > 0
            text: root.dueLine
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: 12
            font.weight: root.overdue ? Font.Bold : Font.Medium
            color: root.overdue ? "#EF4444" : "#6B7280"
        }
        Text {
            Layout.topMargin: 2
            Layout.fillWidth: true
            visible: root.paidLine.length > 0
            text: root.paidLine
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: 12
            color: "#6B7280"
        }
        Text {
            Layout.topMargin: 2
            Layout.fillWidth: true
            visible: root.authorityLine.length > 0
            text: root.authorityLine
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WrapAnywhere
            font.family: LmsTheme.fontFamily
            font.pixelSize: 11
            color: "#6B7280"
        }
        Text {
            Layout.topMargin: 2
            Layout.fillWidth: true
            visible: root.extendedLine.length > 0
            text: root.extendedLine
            font.family: LmsTheme.fontFamily
            font.pixelSize: 12
            color: "#6B7280"
        }
        Text {
            Layout.topMargin: 10
            Layout.fillWidth: true
            visible: root.awaitingReview
            text: PaymentText.awaitingReviewNote
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Bold
            color: "#F59E0B"
        }
        Flow {
            Layout.topMargin: root.awaitingReview ? 8 : 10
            Layout.fillWidth: true
            visible: root.canPay || root.canExtend
            spacing: 8

            PaymentButton {
                visible: root.canPay && root.gatewayEnabled
                filled: true
                text: root.gatewayLabel
                accessibleName: root.gatewayAccessibleName
                loading: root.busy
                enabled: !root.busy
                onClicked: root.payGateway()
            }
            PaymentButton {
                visible: root.canPay && root.transferEnabled
                text: root.shebaLabel
                accessibleName: root.shebaAccessibleName
                enabled: !root.busy
                onClicked: root.payTransfer()
            }
            Text {
                visible: root.canPay && !root.gatewayEnabled && !root.transferEnabled
                height: 38
                verticalAlignment: Text.AlignVCenter
                text: PaymentText.noMethod
                font.family: LmsTheme.fontFamily
                font.pixelSize: 13
                color: "#EF4444"
            }
            PaymentButton {
                visible: root.canExtend
                text: PaymentText.extendLabel
                accessibleName: root.extendAccessibleName
                enabled: !root.busy
                onClicked: root.extend()
            }
        }
    }
}
