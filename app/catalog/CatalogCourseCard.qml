import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.Ui

// One course of the catalogue: cover, purchase badge, title, meta line, price and the button;
// the whole card is one tap target.
AbstractButton {
    id: root
    property string title
    property string metaLine
    property string priceLabel
    property string coverUrl
    property bool owned: false
    property string buttonLabel
    property var tapAction: null

    implicitHeight: row.implicitHeight + 28
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    // One control for a screen reader too: what the card's button does, with its course.
    Accessible.role: Accessible.Button
    Accessible.name: owned ? "ادامه‌ی یادگیری " + title : "خرید دوره‌ی " + title + "، " + priceLabel
    Accessible.description: metaLine
    Accessible.onPressAction: clicked()
    onClicked: if (typeof tapAction === "function") tapAction()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Item {
        SoftShadow {
            anchors.fill: parent
            color: LmsTheme.cardShadowColor
            radius: 20
            blur: 28
            offsetY: 12
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: root.visualFocus ? "#F4F8FD" : "white"
            // The list clips at the card's sides: the ring lies just inside its edge, wholly seen.
            FocusRing { shown: root.visualFocus; gap: -2; itemRadius: 20 }
        }
    }

    contentItem: Item {
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: 14
            spacing: 16

            CourseCoverFrame {
                Layout.preferredWidth: 168
                Layout.alignment: Qt.AlignTop
                width: 168
                url: root.coverUrl
                cornerRadius: 10
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 0

                Chip {
                    visible: root.owned
                    Layout.alignment: Qt.AlignLeft
                    Layout.bottomMargin: 8
                    text: "خریده"
                    tone: "#F59E0B"
                }
                Text {
                    Layout.fillWidth: true
                    text: root.title
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.titleMedium.pixelSize
                    font.weight: Font.ExtraBold
                    lineHeight: 1.25
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: LmsTheme.text
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: root.metaLine
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.bodySmall.pixelSize
                    color: "#6B7280"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    Layout.topMargin: 10
                    text: root.priceLabel
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.bodyMedium.pixelSize
                    font.weight: Font.ExtraBold
                    color: LmsTheme.primary
                }
                Button {
                    id: action
                    Layout.topMargin: 12
                    Layout.alignment: Qt.AlignLeft
                    text: root.buttonLabel
                    // The card itself is the keyboard stop and the screen reader's control; the
                    // button repeats its action for the pointer.
                    focusPolicy: Qt.NoFocus
                    Accessible.ignored: true
                    onClicked: root.clicked()
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 8
                    bottomPadding: 8
                    contentItem: Row {
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: action.text
                            font.family: LmsTheme.fontFamily
                            font.pixelSize: LmsTheme.labelLarge.pixelSize
                            font.weight: Font.Bold
                            color: "white"
                        }
                        PageIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron-left"
                            size: 18
                            color: "white"
                        }
                    }
                    background: Rectangle {
                        radius: LmsTheme.filledButtonRadius
                        color: action.down ? Qt.darker(LmsTheme.primary, 1.12)
                             : action.hovered ? Qt.darker(LmsTheme.primary, 1.05) : LmsTheme.primary
                    }
                }
            }
        }
    }
}
