import QtQuick
import QtQuick.Controls.Basic
import Tarnik.Ui

// The theme's text field: white fill, 14-radius outline that turns primary when focused and
// red on error, a label that floats to the start of the outline once the field is in use.
// With `digitsOnly` every edit leaves ASCII digits only, caret at the end (AsciiDigitFormatter).
TextField {
    id: root
    property string label
    property bool hasError: false
    property bool digitsOnly: false
    readonly property bool _floating: activeFocus || text.length > 0

    font: LmsTheme.bodyLarge
    color: LmsTheme.text
    leftPadding: LmsTheme.fieldPaddingH
    rightPadding: LmsTheme.fieldPaddingH
    topPadding: LmsTheme.fieldPaddingV
    bottomPadding: LmsTheme.fieldPaddingV
    placeholderTextColor: LmsTheme.fieldLabel
    selectionColor: LmsTheme.primaryContainer
    selectedTextColor: LmsTheme.primaryContainerForeground
    selectByMouse: true
    // The label stands in for the hint until the field floats it away.
    placeholderText: ""
    Accessible.name: label
    inputMethodHints: digitsOnly ? Qt.ImhDigitsOnly : Qt.ImhNone

    onTextEdited: {
        if (!digitsOnly)
            return
        const edit = AsciiDigitFormatter.apply(text)
        if (edit.text !== text)
            text = edit.text
        cursorPosition = edit.caret
        deselect()
    }

    background: Rectangle {
        implicitWidth: 280
        implicitHeight: 52
        radius: LmsTheme.fieldRadius
        color: LmsTheme.fieldFill
        border.color: !root.enabled ? LmsTheme.fieldBorderDisabled
                    : root.hasError ? LmsTheme.fieldBorderError
                    : root.activeFocus ? LmsTheme.fieldBorderFocused : LmsTheme.fieldBorder
        border.width: root.activeFocus && root.enabled ? LmsTheme.fieldBorderFocusedWidth : LmsTheme.fieldBorderWidth

        Rectangle {
            // Cuts the outline behind the floated label.
            visible: root._floating && root.label.length > 0
            x: labelText.x - 4
            y: labelText.y
            width: labelText.width + 8
            height: labelText.height
            color: LmsTheme.fieldFill
        }
        Text {
            id: labelText
            anchors.left: parent.left
            anchors.leftMargin: LmsTheme.fieldPaddingH
            y: root._floating ? -height / 2 : (parent.height - height) / 2
            text: root.label
            font.family: LmsTheme.fontFamily
            font.pixelSize: root._floating ? 12 : LmsTheme.bodyLarge.pixelSize
            color: root.hasError ? LmsTheme.fieldBorderError
                 : root.activeFocus ? LmsTheme.primary : LmsTheme.fieldLabel
            Behavior on y { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }
}
