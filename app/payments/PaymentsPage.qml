import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarnik.App
import Tarnik.Ui

// The payments page inside the shell: one billing card per purchase, instalments paid by the
// gateway or reported as a transfer, the extension. Refreshed by its button, F5, or a pull
// at the top of the list.
Item {
    id: page
    required property PaymentsViewModel model

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                page.model.applicationBecameActive()
        }
    }
    Shortcut {
        sequences: ["F5", StandardKey.Refresh]
        onActivated: page.model.reload()
    }

    RowLayout {
        id: toolbar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8
        Item { Layout.fillWidth: true }
        LmsSpinner {
            visible: page.model.refreshing && page.model.hasList
            size: 18
            strokeWidth: 2
        }
        PaymentButton {
            objectName: "paymentsRefresh"
            text: PaymentText.refresh
            accessibleName: PaymentText.refreshAccessibleName
            enabled: !page.model.refreshing
            onClicked: page.model.reload()
        }
    }

    // Kept above the list rather than in it, so that they are seen wherever the list is scrolled.
    Column {
        id: notices
        anchors.top: toolbar.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 12
        Text {
            width: parent.width
            visible: page.model.waitingForGateway
            text: PaymentText.waitingForGateway
            wrapMode: Text.Wrap
            lineHeight: 1.45
            font.family: LmsTheme.fontFamily
            font.pixelSize: 13
            color: "#6B7280"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        AppErrorText {
            width: parent.width
            visible: page.model.actionError.length > 0
            message: page.model.actionError
        }
    }

    Item {
        id: body
        anchors.top: notices.bottom
        anchors.topMargin: notices.height > 0 ? 12 : 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        PageState {
            anchors.fill: parent
            loading: page.model.loading
            errorText: page.model.errorText
            empty: page.model.empty
            emptyIcon: "receipt"
            emptyMessage: PaymentText.empty
            retryName: "تلاش دوباره برای بارگذاری خریدها و اقساط"
            onRetryRequested: page.model.reload()

            PullRefreshListView {
                id: list
                objectName: "paymentsList"
                scrollBarName: "نوار پیمایش پرداخت‌ها"
                anchors.fill: parent
                visible: page.model.hasList
                model: page.model.purchases
                spacing: 12
                keyNavigationEnabled: false
                // Every card exists, so Tab reaches the buttons of cards out of view too.
                cacheBuffer: 100000
                activeFocusOnTab: false
                // The toolbar has the spinner of a refresh.
                showsSpinner: false
                refreshing: page.model.refreshing
                onRefreshRequested: page.model.reload()

                header: Text {
                    width: list.width
                    bottomPadding: 14
                    text: PaymentText.intro
                    wrapMode: Text.Wrap
                    lineHeight: 1.5
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 13
                    color: "#6B7280"
                }
                footer: Item { width: list.width; height: 24 }

                delegate: PurchaseBillingCard {
                    width: ListView.view.width
                    gatewayEnabled: page.model.gatewayEnabled
                    transferEnabled: page.model.transferEnabled
                    onPayGateway: row => page.model.payInstallmentGateway(row.installmentId)
                    onPayTransfer: row => transferDialog.ask(row)
                    onExtend: row => page.model.extendInstallment(row.installmentId)
                }
            }
        }
    }

    ShebaInstallmentDialog {
        id: transferDialog
        parent: T.Overlay.overlay
        shebaName: page.model.shebaName
        shebaNumber: page.model.shebaNumber
        onConfirmed: (installmentId, details) => page.model.payInstallmentSheba(installmentId, details)
    }
}
