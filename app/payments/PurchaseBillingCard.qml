import QtQuick
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// One purchase on the payments page: title and status pill, the info lines, the overdue
// warning and the instalment rows. The three actions take the instalment's row.
Rectangle {
    id: root
    required property real purchaseId
    required property string courseTitle
    required property string statusLabel
    required property string statusColor
    required property string infoLine
    required property string paidLine
    required property var detailLines
    required property bool hasOverdue
    required property string noInstallmentsNote
    required property InstallmentListModel installments
    required property int installmentCount

    property bool gatewayEnabled: true
    property bool transferEnabled: false

    signal payGateway(var row)
    signal payTransfer(var row)
    signal extend(var row)

    radius: 20
    color: LmsTheme.cardColor
    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        x: 20
        y: 16
        width: root.width - 40
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                Layout.fillWidth: true
                text: root.courseTitle
                wrapMode: Text.Wrap
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.titleMedium.pixelSize
                font.weight: Font.ExtraBold
                color: LmsTheme.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Rectangle {
                radius: 999
                implicitWidth: pill.implicitWidth + 20
                implicitHeight: pill.implicitHeight + 12
                color: Qt.rgba(Qt.color(root.statusColor).r, Qt.color(root.statusColor).g, Qt.color(root.statusColor).b, 0.12)
                Text {
                    id: pill
                    anchors.centerIn: parent
                    text: root.statusLabel
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    color: root.statusColor
                }
            }
        }
        Text {
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: root.infoLine
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            color: "#6B7280"
        }
        Text {
            Layout.topMargin: 6
            Layout.fillWidth: true
            visible: root.paidLine.length > 0
            text: root.paidLine
            wrapMode: Text.Wrap
            lineHeight: 1.45
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: "#1C1D21"
        }
        Column {
            Layout.topMargin: 8
            Layout.fillWidth: true
            visible: root.detailLines.length > 0
            Repeater {
                model: root.detailLines
                Text {
                    required property string modelData
                    width: parent.width
                    text: modelData
                    // References are Latin text; they still line up on the start side.
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.WrapAnywhere
                    lineHeight: 1.55
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 12
                    color: "#6B7280"
                }
            }
        }
        Text {
            Layout.topMargin: 10
            Layout.fillWidth: true
            // Hidden out of the window (see "Announcers" in ACCESSIBILITY.md).
            visible: root.hasOverdue && Window.window !== null
            text: PaymentText.overdueWarning
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Bold
            color: "#EF4444"
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Text {
            Layout.topMargin: 10
            Layout.fillWidth: true
            visible: root.noInstallmentsNote.length > 0
            text: root.noInstallmentsNote
            wrapMode: Text.Wrap
            lineHeight: 1.45
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            color: "#F59E0B"
        }
        Text {
            Layout.topMargin: 14
            visible: root.installmentCount > 0
            text: "اقساط"
            font.family: LmsTheme.fontFamily
            font.pixelSize: 14
            font.weight: Font.ExtraBold
            color: LmsTheme.text
        }
        Column {
            Layout.topMargin: 8
            Layout.fillWidth: true
            visible: root.installmentCount > 0
            spacing: 10
            Repeater {
                model: root.installments
                InstallmentRow {
                    id: row
                    width: parent.width
                    gatewayEnabled: root.gatewayEnabled
                    transferEnabled: root.transferEnabled
                    onPayGateway: root.payGateway(row)
                    onPayTransfer: root.payTransfer(row)
                    onExtend: root.extend(row)
                }
            }
        }
    }
}
