import QtQuick
import QtQuick.Controls.Basic
import Tarnik.Ui

// The compact buttons of the billing cards: filled (the gateway) or outlined (transfer,
// extension, refresh). While `loading` a spinner stands in for the label. `accessibleName`
// tells which instalment of which course the button acts on.
Button {
    id: root
    property bool filled: false
    property bool loading: false
    property color tint: LmsTheme.primary
    property string accessibleName: text

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    leftPadding: 16
    rightPadding: 16
    topPadding: 9
    bottomPadding: 9
    font.family: LmsTheme.fontFamily
    font.pixelSize: 13
    font.weight: Font.Bold
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: root._activate()

    // Tab may land on a card scrolled out of view: bring the button into the list's view.
    onActiveFocusChanged: if (activeFocus) _reveal()
    function _reveal() {
        for (let p = root.parent; p; p = p.parent) {
            if (p.contentItem !== undefined && p.flicking !== undefined && p.contentY !== undefined) {
                const pos = root.mapToItem(p.contentItem, 0, 0)
                if (pos.y < p.contentY)
                    p.contentY = pos.y - 12
                else if (pos.y + root.height > p.contentY + p.height)
                    p.contentY = pos.y + root.height - p.height + 12
                return
            }
        }
    }
    function _activate() {
        if (root.enabled && !root.loading)
            root.clicked()
    }
    // Enter acts like Space; a held key acts once.
    Keys.onReturnPressed: event => { if (!event.isAutoRepeat) root._activate() }
    Keys.onEnterPressed: event => { if (!event.isAutoRepeat) root._activate() }

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: Math.max(label.implicitHeight, 16)
        Text {
            id: label
            anchors.centerIn: parent
            visible: !root.loading
            text: root.text
            font: root.font
            color: root.filled ? "white" : root.tint
            opacity: root.enabled ? 1 : 0.55
        }
        LmsSpinner {
            anchors.centerIn: parent
            visible: root.loading
            size: 16
            strokeWidth: 2
            color: root.filled ? "white" : root.tint
        }
    }
    background: Rectangle {
        implicitHeight: 38
        radius: 12
        color: root.filled
               ? (root.enabled || root.loading ? (root.down ? Qt.darker(root.tint, 1.12) : root.hovered ? Qt.darker(root.tint, 1.05) : root.tint)
                                               : Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.45))
               : (root.down ? Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.12)
                            : root.hovered ? Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.06) : "transparent")
        border.width: root.visualFocus ? 2 : (root.filled ? 0 : 1.2)
        border.color: root.visualFocus ? LmsTheme.primaryContainerForeground
                                       : Qt.rgba(root.tint.r, root.tint.g, root.tint.b, root.enabled ? 0.7 : 0.3)
    }
}
