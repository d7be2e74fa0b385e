import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// One lesson of a chapter: thumbnail with its marks, title, subtitle, bookmark and progress
// mark; a tap opens a playable lesson. `lesson` is a row of CourseDetailViewModel.fasls.
ColumnLayout {
    id: root
    property var lesson: ({})
    property var openAction: null
    property var bookmarkAction: null
    property var paymentsAction: null
    // Takes the lesson id and whether its description is now open.
    property var descriptionAction: null

    spacing: 0

    Item {
        Layout.fillWidth: true
        implicitHeight: Math.max(72, tileRow.implicitHeight + 16)

        // The tile: enabled only for a playable lesson; the bookmark button lies beside it.
        AbstractButton {
            id: tile
            anchors.fill: parent
            enabled: root.lesson.playable === true
            focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: root.lesson.title + (root.lesson.subtitle ? "، " + root.lesson.subtitle : "")
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: if (root.lesson.playable && typeof root.openAction === "function") root.openAction(root.lesson.id)
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            background: Rectangle {
                radius: 12
                color: tile.hovered ? Qt.rgba(0, 0, 0, 0.03) : "transparent"
                FocusRing { shown: tile.visualFocus; gap: 0; itemRadius: 12 }
            }
        }

        RowLayout {
            id: tileRow
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 14

            Item {
                Layout.preferredWidth: 96
                Layout.preferredHeight: 54
                LessonThumbFrame {
                    id: thumb
                    url: root.lesson.coverUrl || ""
                    fallback: Rectangle {
                        color: root.lesson.playable ? LmsTheme.primary : "#EFF1F6"
                        Text {
                            anchors.centerIn: parent
                            text: root.lesson.sortOrder
                            font.family: LmsTheme.fontFamily
                            font.pixelSize: LmsTheme.titleMedium.pixelSize
                            font.weight: Font.Bold
                            color: root.lesson.playable ? "white" : "#6B7280"
                        }
                    }
                }
                PageIcon {
                    visible: root.lesson.completed === true
                    // 4 from the top and the left edge of the picture (x is not mirrored).
                    x: 4
                    y: 4
                    name: "check-circle"
                    size: 18
                    strokeWidth: 2.2
                    color: LmsTheme.success
                }
                CourseProgressBar {
                    visible: root.lesson.showsProgress === true
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    barHeight: 3
                    percent: root.lesson.progressPercent || 0
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: root.lesson.title
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.bodyLarge.pixelSize
                    font.weight: Font.Bold
                    color: root.lesson.completed ? "#6B7280" : LmsTheme.text
                    wrapMode: Text.Wrap
                }
                Text {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: root.lesson.subtitle || ""
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.bodySmall.pixelSize
                    color: "#6B7280"
                    wrapMode: Text.Wrap
                }
            }
            IconToggle {
                on: root.lesson.bookmarked === true
                iconName: on ? "bookmark-filled" : "bookmark"
                iconColor: on ? LmsTheme.primary : "#6B7280"
                tip: "نشان‌گذاری جلسه"
                name: "نشان‌گذاری جلسه‌ی " + root.lesson.title
                onClicked: if (typeof root.bookmarkAction === "function") root.bookmarkAction(root.lesson.id)
            }
            LessonProgressTrailing {
                mark: root.lesson.mark
                percentLabel: root.lesson.percentLabel
            }
        }
    }
    LessonDescriptionAccordion {
        objectName: "lessonDescription-" + root.lesson.id
        lessonTitle: root.lesson.title || ""
        Layout.fillWidth: true
        visible: (root.lesson.description || "").length > 0
        description: root.lesson.description || ""
        expanded: root.lesson.descriptionOpen === true
        onToggled: open => {
            if (typeof root.descriptionAction === "function")
                root.descriptionAction(root.lesson.id, open)
        }
    }
    Button {
        id: paymentsButton
        visible: root.lesson.instalmentLocked === true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.bottomMargin: 10
        Layout.alignment: Qt.AlignLeft
        text: "رفتن به پرداخت‌ها و صورت‌حساب"
        focusPolicy: Qt.StrongFocus
        Accessible.name: text + "، " + (root.lesson.title || "")
        Accessible.onPressAction: clicked()
        onClicked: if (typeof root.paymentsAction === "function") root.paymentsAction()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        topPadding: 6
        bottomPadding: 6
        leftPadding: 12
        rightPadding: 12
        contentItem: Row {
            spacing: 6
            PageIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "payments"
                size: 18
                color: LmsTheme.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: paymentsButton.text
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.labelLarge.pixelSize
                font.weight: Font.Medium
                color: LmsTheme.primary
            }
        }
        background: Rectangle {
            radius: 10
            color: paymentsButton.hovered ? Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.06)
                                          : "transparent"
            border.width: 1
            border.color: Qt.rgba(LmsTheme.primary.r, LmsTheme.primary.g, LmsTheme.primary.b, 0.45)
            FocusRing { shown: paymentsButton.visualFocus; itemRadius: 10 }
        }
    }
}
