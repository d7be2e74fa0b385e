import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// Editing one note's text. "ذخیره یادداشت" hands the text to the page's model; the dialog
// closes only once the model has saved it, so a failed save keeps what was typed.
Dialog {
    id: root
    PopupFocusReturn { popup: root }
    required property NotesViewModel model
    property int row: -1

    function edit(noteRow) {
        row = noteRow
        field.text = model.bodyOf(noteRow)
        model.clearEditError()
        open()
        field.textArea.forceActiveFocus()
        field.textArea.cursorPosition = field.text.length
    }

    Connections {
        target: root.model
        function onEditSaved() { root.close() }
    }

    modal: true
    anchors.centerIn: parent
    title: "ویرایش یادداشت"
    // A 420-pixel field inside the padding.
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

    contentItem: LmsTextArea {
        id: field
        objectName: "noteEditField"
        label: "یادداشت خود را بنویسید…"
        errorText: root.model.editError
        textArea.Keys.onPressed: event => {
            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
                root.save()
                event.accepted = true
            }
        }
    }

    function save() {
        root.model.saveEdit(root.row, field.text)
    }

    footer: Flow {
        padding: 20
        topPadding: 8
        spacing: 8
        TonalButton {
            text: "انصراف"
            Accessible.name: "انصراف از ویرایش یادداشت"
            onClicked: root.reject()
        }
        PrimaryButton {
            objectName: "saveNote"
            width: implicitWidth
            text: "ذخیره یادداشت"
            loading: root.model.saving
            callback: () => root.save()
        }
    }
}
