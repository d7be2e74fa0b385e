import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The form of a new ticket: subject, message and an optional course.
Item {
    id: page
    required property NewTicketViewModel model

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش فرم تیکت جدید" }

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 0

            TicketBackBar {
                onClicked: page.model.goBack()
            }
            Text {
                Layout.topMargin: 12
                Layout.fillWidth: true
                text: "تیکت جدید"
                font.family: LmsTheme.fontFamily
                font.pixelSize: 22
                font.weight: Font.ExtraBold
                color: LmsTheme.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Rectangle {
                Layout.topMargin: 16
                Layout.fillWidth: true
                implicitHeight: form.implicitHeight + 32
                radius: 20
                color: "white"
                border.color: "#E6E8EC"

                ColumnLayout {
                    id: form
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    spacing: 0

                    LmsTextField {
                        id: subject
                        objectName: "subjectField"
                        Layout.fillWidth: true
                        label: "موضوع"
                        text: page.model.subject
                        onTextEdited: page.model.subject = text
                    }
                    TicketTextArea {
                        id: message
                        objectName: "messageField"
                        Layout.topMargin: 12
                        Layout.fillWidth: true
                        minLines: 5
                        maxLines: 10
                        fill: "white"
                        placeholder: "پیام"
                        accessibleName: "پیام"
                        text: page.model.message
                        textArea.onTextChanged: if (page.model.message !== message.text) page.model.message = message.text
                    }
                    Text {
                        Layout.topMargin: 12
                        text: "دوره (اختیاری)"
                        visible: page.model.coursesAvailable || page.model.coursesLoading
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: 13
                        color: LmsTheme.secondaryText
                    }
                    ProgressBar {
                        Layout.topMargin: 6
                        Layout.fillWidth: true
                        visible: page.model.coursesLoading
                        indeterminate: true
                        Accessible.name: "در حال بارگذاری دوره‌ها"
                    }
                    ComboBox {
                        id: course
                        objectName: "courseChooser"
                        Layout.topMargin: 6
                        Layout.fillWidth: true
                        visible: page.model.coursesAvailable
                        model: page.model.courseTitles
                        currentIndex: page.model.courseIndex
                        onActivated: index => page.model.courseIndex = index
                        font.family: LmsTheme.fontFamily
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: "دوره: " + course.displayText
                        contentItem: Text {
                            leftPadding: 12
                            rightPadding: 12
                            text: course.displayText
                            font: course.font
                            color: LmsTheme.text
                            verticalAlignment: Text.AlignVCenter
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                        }
                        background: Rectangle {
                            implicitHeight: 44
                            radius: 12
                            color: course.down ? "#F3F5F8" : "white"
                            border.color: course.visualFocus ? LmsTheme.primary : "#D7DCE5"
                            border.width: course.visualFocus ? 1.5 : 1
                        }
                    }
                    AppErrorText {
                        Layout.topMargin: 12
                        Layout.fillWidth: true
                        visible: page.model.errorText.length > 0
                        message: page.model.errorText
                    }
                    PrimaryButton {
                        objectName: "sendTicketButton"
                        Layout.topMargin: 16
                        text: "ارسال تیکت"
                        loading: page.model.busy
                        callback: () => page.model.submit()
                    }
                }
            }
        }
    }
}
