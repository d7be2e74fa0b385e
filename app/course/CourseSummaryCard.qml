import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The first card of the course page: header, price, the note on lesson order, the purchase
// status line, an action error, then the checkout or, once owned, the progress summary.
LmsCard {
    id: root
    required property CourseDetailViewModel model

    padding: 20
    implicitHeight: column.implicitHeight + 2 * padding

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        CourseHeroHeader {
            Layout.fillWidth: true
            title: root.model.title
            metaLine: root.model.metaLine
            coverUrl: root.model.coverUrl
            description: root.model.description
        }
        PriceBlock {
            Layout.topMargin: 16
            Layout.fillWidth: true
            price: root.model.price
        }
        Text {
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: "درس‌های پولی را به ترتیب ببینید. جلسات رایگان پیش‌نمایش هستند."
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodySmall.pixelSize
            color: "#6B7280"
        }
        Text {
            Layout.topMargin: 12
            Layout.fillWidth: true
            // Hidden out of the window (see "Announcers" in ACCESSIBILITY.md).
            visible: root.model.statusMessage.length > 0 && Window.window !== null
            text: root.model.statusMessage
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodyMedium.pixelSize
            font.weight: Font.Bold
            color: root.model.statusTone === "paid" ? "#22C55E" : root.model.statusTone === "failed" ? "#EF4444" : "#F59E0B"
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        AppErrorText {
            Layout.topMargin: 12
            Layout.fillWidth: true
            visible: root.model.actionError.length > 0
            message: root.model.actionError
        }
        ContactBeforeBuy {
            Layout.topMargin: 16
            Layout.fillWidth: true
            visible: !root.model.owned
            contact: root.model.contact
            request: () => root.model.requestContact()
        }
        Loader {
            Layout.topMargin: 16
            Layout.fillWidth: true
            active: !root.model.owned
            visible: active
            sourceComponent: CheckoutSection {
                model: root.model.checkout
            }
        }
        Loader {
            Layout.topMargin: 16
            Layout.fillWidth: true
            active: root.model.owned
            visible: active
            sourceComponent: CourseProgressSummary {
                summary: root.model.progressSummary
                continueAction: () => root.model.playPrimary()
            }
        }
    }
}
