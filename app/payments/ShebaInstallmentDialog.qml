import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// Reporting a bank transfer for one instalment: the account to transfer to, and a field for the
// tracking number or details. `confirmed` carries the text only when the student submits;
// closing it any other way sends nothing.
Dialog {
    id: root
    PopupFocusReturn { popup: root }
    property real installmentId: 0
    property string shebaName
    property string shebaNumber

    signal confirmed(real installmentId, string details)

    function ask(row) {
        installmentId = row.installmentId
        title = row.title
        details.text = ""
        open()
        details.forceActiveFocus()
    }

    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 460, 460)
    padding: 20
    font.family: LmsTheme.fontFamily

    background: Rectangle { radius: 20; color: LmsTheme.cardColor }
    header: Text {
        padding: 20
        bottomPadding: 4
        text: root.title
        font.family: LmsTheme.fontFamily
        font.pixelSize: LmsTheme.titleMedium.pixelSize
        font.weight: Font.ExtraBold
        color: LmsTheme.text
    }

    contentItem: ScrollView {
        implicitHeight: Math.min(body.implicitHeight, 380)
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 0

            Text {
                visible: root.shebaName.length > 0
                text: "نام صاحب شبا"
                font.family: LmsTheme.fontFamily
                font.pixelSize: 13
                color: "#6B7280"
            }
            Text {
                Layout.bottomMargin: 8
                visible: root.shebaName.length > 0
                text: root.shebaName
                font.family: LmsTheme.fontFamily
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                color: LmsTheme.text
            }
            Text {
                visible: root.shebaNumber.length > 0
                text: "شبا برای واریز"
                font.family: LmsTheme.fontFamily
                font.pixelSize: 13
                color: "#6B7280"
            }
            TextEdit {
                Layout.fillWidth: true
                Layout.bottomMargin: 10
                visible: root.shebaNumber.length > 0
                text: root.shebaNumber
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                activeFocusOnTab: true
                LayoutMirroring.enabled: false
                horizontalAlignment: TextEdit.AlignLeft
                font.family: LmsTheme.fontFamily
                font.pixelSize: 14
                font.weight: Font.ExtraBold
                font.letterSpacing: 0.4
                color: LmsTheme.text
                selectionColor: LmsTheme.primaryContainer
                selectedTextColor: LmsTheme.primaryContainerForeground
                Accessible.role: Accessible.StaticText
                Accessible.name: "شبا برای واریز: " + text
            }
            Text {
                Layout.fillWidth: true
                text: PaymentText.shebaExplanation
                wrapMode: Text.Wrap
                lineHeight: 1.45
                font.family: LmsTheme.fontFamily
                font.pixelSize: 13
                color: "#6B7280"
            }
            TextArea {
                id: details
                Layout.topMargin: 12
                Layout.fillWidth: true
                // Two to four lines; longer text scrolls inside the dialog.
                Layout.preferredHeight: Math.min(Math.max(contentHeight, 2 * 20), 4 * 20) + topPadding + bottomPadding
                wrapMode: TextArea.Wrap
                placeholderText: PaymentText.shebaDetailsLabel
                font.family: LmsTheme.fontFamily
                font.pixelSize: 14
                padding: 10
                Accessible.name: PaymentText.shebaDetailsLabel
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: cancelButton
                background: Rectangle {
                    radius: 12
                    color: LmsTheme.fieldFill
                    border.width: details.activeFocus ? 1.6 : 1
                    border.color: details.activeFocus ? LmsTheme.primary : LmsTheme.fieldBorder
                }
            }
        }
    }

    footer: Flow {
        padding: 20
        topPadding: 8
        spacing: 8
        PaymentButton {
            id: cancelButton
            text: "انصراف"
            accessibleName: "انصراف از ثبت واریز " + root.title
            onClicked: root.reject()
        }
        PaymentButton {
            filled: true
            text: "ثبت اطلاعات واریز"
            accessibleName: "ثبت اطلاعات واریز " + root.title
            onClicked: {
                const text = details.text
                root.close()
                root.confirmed(root.installmentId, text)
            }
        }
    }
}
