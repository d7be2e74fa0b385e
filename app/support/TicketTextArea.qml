import QtQuick
import QtQuick.Controls.Basic
import Tarnik.Ui

// A multi-line field of the support pages, between `minLines` and `maxLines` tall, then it
// scrolls. Enter makes a new line; Tab leaves the field.
ScrollView {
    id: root
    property alias text: area.text
    property alias placeholder: area.placeholderText
    property alias textArea: area
    property string accessibleName
    property int minLines: 1
    property int maxLines: 5
    property color fill: "#F7F8FA"
    readonly property real _lineHeight: area.font.pixelSize * 1.7

    implicitHeight: Math.min(Math.max(area.implicitHeight, minLines * _lineHeight + 20), maxLines * _lineHeight + 20)
    // The lines wrap: only a long text scrolls, downwards, and its bar is named after the field.
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش " + root.accessibleName }

    TextArea {
        id: area
        wrapMode: TextEdit.Wrap
        font: LmsTheme.bodyMedium
        color: LmsTheme.text
        selectByMouse: true
        placeholderTextColor: LmsTheme.fieldLabel
        leftPadding: 12
        rightPadding: 12
        topPadding: 10
        bottomPadding: 10
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessibleName
        KeyNavigation.priority: KeyNavigation.BeforeItem
        Keys.onTabPressed: event => { area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason); event.accepted = true }
        Keys.onBacktabPressed: event => { area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason); event.accepted = true }

        background: Rectangle {
            radius: 12
            color: root.fill
            border.color: area.activeFocus ? LmsTheme.primary : "#D7DCE5"
            border.width: area.activeFocus ? 1.5 : 1
        }
    }
}
