import QtQuick
import Tarnik.Ui
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The progress box of the course page: percent, bar, lessons done, where to continue and the
// button that continues. Nothing at all for a course that is not owned or has no lessons.
// `continueAction` runs the button.
Rectangle {
    id: root
    // The display values the page's view model gives for the course.
    required property var summary
    property var continueAction: null

    visible: summary.visible
    width: parent ? parent.width : implicitWidth
    Layout.fillWidth: true
    implicitWidth: 360
    implicitHeight: visible ? column.implicitHeight + 32 : 0
    radius: 14
    color: LmsTheme.pageBackground

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: "پیشرفت دوره"
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.bodyMedium.pixelSize
                font.weight: Font.Bold
                color: LmsTheme.text
            }
            Text {
                text: root.summary.percentLabel
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.bodyMedium.pixelSize
                font.weight: Font.ExtraBold
                color: LmsTheme.primary
            }
        }
        CourseProgressBar {
            Layout.topMargin: 10
            Layout.fillWidth: true
            barHeight: 8
            percent: root.summary.percent
        }
        Text {
            Layout.topMargin: 8
            Layout.fillWidth: true
            text: root.summary.progressLine
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodySmall.pixelSize
            color: LmsTheme.secondaryText
        }
        Text {
            Layout.topMargin: 4
            Layout.fillWidth: true
            visible: root.summary.hasContinuePoint
            text: root.summary.continueLine
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodyMedium.pixelSize
            font.weight: Font.DemiBold
            color: LmsTheme.text
            elide: Text.ElideRight
        }
        Button {
            id: actionButton
            Layout.topMargin: 12
            visible: root.summary.hasPrimaryLesson
            text: root.summary.actionLabel
            enabled: typeof root.continueAction === "function"
            focusPolicy: Qt.StrongFocus
            leftPadding: LmsTheme.filledButtonPaddingH
            rightPadding: LmsTheme.filledButtonPaddingH
            topPadding: 10
            bottomPadding: 10
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.labelLarge.pixelSize
            font.weight: Font.Bold
            Accessible.name: text
            Accessible.role: Accessible.Button
            onClicked: if (typeof root.continueAction === "function") root.continueAction()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Accessible.onPressAction: if (enabled) clicked()

            contentItem: Row {
                spacing: 8
                LmsIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "play"
                    size: 18
                    color: LmsTheme.primaryForeground
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: actionButton.text
                    font: actionButton.font
                    color: LmsTheme.primaryForeground
                }
            }
            background: Rectangle {
                radius: LmsTheme.filledButtonRadius
                color: actionButton.down ? Qt.darker(LmsTheme.primary, 1.12)
                     : actionButton.hovered ? Qt.darker(LmsTheme.primary, 1.05) : LmsTheme.primary
                FocusRing { shown: actionButton.visualFocus; itemRadius: LmsTheme.filledButtonRadius }
            }
        }
    }
}
