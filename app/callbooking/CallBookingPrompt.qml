import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarnik.App
import Tarnik.Ui

// After a purchase: asks whether to pick the instructor call now and, if so, shows the
// booking card in a dialog. Call promptCallBookingAfterPurchase(courseId).
Item {
    id: root
    required property AppServices services
    property var snack: null
    property int _courseId: 0

    function promptCallBookingAfterPurchase(courseId) {
        root._courseId = courseId
        question.open()
    }

    Dialog {
        id: question
        PopupFocusReturn { popup: question }
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(420, parent ? parent.width - 48 : 420)
        title: "انتخاب زمان تماس با مدرس"
        font.family: LmsTheme.fontFamily
        contentItem: Text {
            // Hidden of itself while closed and out of the window (see "Announcers" in ACCESSIBILITY.md).
            visible: question.visible && Window.window !== null
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            text: "خرید ثبت شد. می‌خواهید الان زمان تماس با مدرس را انتخاب کنید؟"
            wrapMode: Text.Wrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodyMedium.pixelSize
            color: LmsTheme.text
        }
        footer: DialogButtonBox {
            DialogButton {
                text: "بعداً"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            DialogButton {
                text: "انتخاب روز"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: cardDialog.open()
    }

    Popup {
        id: cardDialog
        PopupFocusReturn { popup: cardDialog }
        parent: T.Overlay.overlay
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: Math.min(480, parent ? parent.width - 48 : 480)
        height: Math.min(560, parent ? parent.height - 48 : 560)
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        padding: 0
        background: Item { }
        contentItem: Loader {
            active: cardDialog.visible
            sourceComponent: ScrollView {
                contentWidth: availableWidth
                LayoutMirroring.enabled: true
                LayoutMirroring.childrenInherit: true
                CourseCallBookingCard {
                    width: parent.width
                    services: root.services
                    courseId: root._courseId
                    snack: root.snack
                }
            }
        }
    }
}
