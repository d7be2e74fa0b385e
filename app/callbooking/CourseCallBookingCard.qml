import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The one instructor call of an owned course: the booked time, or the button to pick one.
Rectangle {
    id: root
    required property AppServices services
    property int courseId: 0
    property var snack: null
    // Made once, when the card is built; it lives as long as the card.
    property CourseCallBookingViewModel model: null
    readonly property bool _loading: model === null || model.loading
    readonly property string _error: model !== null ? model.errorText : ""
    readonly property bool _booked: model !== null && model.booked

    Component.onCompleted: model = services.newCourseCallBookingViewModel(root, courseId)

    implicitHeight: column.implicitHeight + 32
    radius: 20
    color: "white"
    border.width: 1
    border.color: "#E1E5EC"

    Connections {
        target: root.model
        function onSnackRequested(message, durationMs) { if (root.snack) root.snack.show(message, durationMs) }
        function onPickerRequested(days) {
            sheet.days = days
            sheet.open()
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 0

        Text {
            Layout.fillWidth: true
            text: "انتخاب زمان تماس با مدرس"
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.titleMedium.pixelSize
            font.weight: Font.ExtraBold
            color: LmsTheme.text
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 12
            text: "پس از خرید، فقط یک‌بار می‌توانید زمان تماس با مدرس را انتخاب کنید. رزرو برای همان روز خرید ممکن نیست؛ از فردای خرید به بعد."
            wrapMode: Text.Wrap
            lineHeight: 1.45
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodyMedium.pixelSize
            color: "#6B7280"
        }
        ProgressBar {
            Layout.fillWidth: true
            visible: root._loading
            indeterminate: true
            Accessible.name: "در حال بارگذاری…"
        }
        AppErrorText {
            Layout.fillWidth: true
            visible: !root._loading && root._error.length > 0
            message: root._error
        }
        Button {
            id: pickButton
            visible: !root._loading && root._error.length === 0 && !root._booked
            Layout.alignment: Qt.AlignLeft
            text: "انتخاب روز"
            focusPolicy: Qt.StrongFocus
            Accessible.name: "انتخاب روز تماس با مدرس"
            Accessible.onPressAction: clicked()
            onClicked: root.model.openPicker()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            leftPadding: 16
            rightPadding: 16
            topPadding: 10
            bottomPadding: 10
            contentItem: Row {
                spacing: 8
                PageIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "calendar-check"
                    size: 18
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: pickButton.text
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: LmsTheme.labelLarge.pixelSize
                    font.weight: Font.Bold
                    color: "white"
                }
            }
            background: Rectangle {
                radius: LmsTheme.filledButtonRadius
                color: pickButton.down ? Qt.darker(LmsTheme.primary, 1.12) : LmsTheme.primary
                FocusRing { shown: pickButton.visualFocus; itemRadius: LmsTheme.filledButtonRadius }
            }
        }
        ColumnLayout {
            visible: !root._loading && root._error.length === 0 && root._booked
            Layout.fillWidth: true
            spacing: 0
            Text {
                text: "زمان تماس شما"
                font.family: LmsTheme.fontFamily
                font.pointSize: 9.375 // 12.5 pixels
                font.weight: Font.Bold
                color: "#6B7280"
            }
            Text {
                Layout.topMargin: 4
                text: "\u202A" + (root.model ? root.model.bookedLabel : "") + "\u202C"
                font.family: LmsTheme.fontFamily
                font.pixelSize: 16
                font.weight: Font.ExtraBold
                color: "#0B7AD4"
                Accessible.name: "زمان تماس شما " + (root.model ? root.model.bookedLabel : "")
            }
            Text {
                Layout.topMargin: 8
                Layout.fillWidth: true
                text: "زمان تماس برای این دوره یک‌بار ثبت شده و قابل تغییر نیست."
                wrapMode: Text.Wrap
                lineHeight: 1.4
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.bodyMedium.pixelSize
                color: "#6B7280"
            }
        }
    }

    CallSlotPickerSheet {
        id: sheet
        onChosen: (slotText) => root.model.book(slotText)
    }
}
