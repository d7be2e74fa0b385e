import QtQuick
import QtQuick.Controls.Basic

// A dense multi-line field of the theme: 2 to 4 lines tall, then it scrolls; the label sits
// inside until text is typed, and `errorText` (up to 3 lines) shows under the outline in red.
Column {
    id: root
    property string label
    property string errorText
    property alias text: area.text
    property alias textArea: area
    readonly property real _lineHeight: area.font.pixelSize * 1.6

    signal edited(string text)

    spacing: 4

    ScrollView {
        id: scroller
        width: parent.width
        height: Math.min(Math.max(area.implicitHeight, 2 * root._lineHeight + 20), 4 * root._lineHeight + 20)
        // The lines wrap: only a long text scrolls, downwards, and its bar is named after the field.
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش " + root.label }

        TextArea {
            id: area
            wrapMode: TextEdit.Wrap
            font: LmsTheme.bodyMedium
            color: LmsTheme.text
            selectByMouse: true
            placeholderText: root.label
            placeholderTextColor: LmsTheme.fieldLabel
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            Accessible.role: Accessible.EditableText
            Accessible.name: root.label
            Accessible.description: root.errorText
            // Tab leaves the field instead of typing a tab into it.
            KeyNavigation.priority: KeyNavigation.BeforeItem
            Keys.onTabPressed: event => { area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason); event.accepted = true }
            Keys.onBacktabPressed: event => { area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason); event.accepted = true }
            onTextChanged: root.edited(text)

            background: Rectangle {
                radius: LmsTheme.fieldRadius
                color: LmsTheme.fieldFill
                border.color: root.errorText.length > 0 ? LmsTheme.fieldBorderError
                            : area.activeFocus ? LmsTheme.fieldBorderFocused : LmsTheme.fieldBorder
                border.width: area.activeFocus ? LmsTheme.fieldBorderFocusedWidth : LmsTheme.fieldBorderWidth
            }
        }
    }
    Text {
        width: parent.width
        // Hidden out of the window (see "Announcers" in ACCESSIBILITY.md).
        visible: root.errorText.length > 0 && Window.window !== null
        text: root.errorText
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        font.family: LmsTheme.fontFamily
        font.pixelSize: LmsTheme.bodySmall.pixelSize
        color: LmsTheme.error
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
