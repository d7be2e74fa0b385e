import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Tarnik.Player.Video
import Tarnik.Player
import Tarnik.Ui

// The full-screen lesson player: app bar, the video with its controls and marks, and below it
// the sheet with the course's lessons and the notes of the playing lesson.
Rectangle {
    id: page

    // Null when no video engine could be made: the page then shows that playback failed.
    required property SecurePlayerPageModel model
    required property ForensicMarksState marks
    // Run after the page has gone (the course page reloads).
    property var closedAction: null
    readonly property color ink: "#0B1220"
    // What a screen reader calls the window's top layer while this page is on it.
    readonly property string pageTitle: model ? model.activeLessonTitle : ""
    property bool controlsShown: true

    color: ink
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true

    Component.onCompleted: if (model) model.start()
    Keys.onEscapePressed: leave()
    Keys.onBackPressed: leave()

    function leave() {
        if (!model || model.requestBack())
            close()
    }
    function close() {
        if (StackView.view)
            StackView.view.pop()
        if (typeof closedAction === "function")
            closedAction()
    }

    Connections {
        target: page.model
        function onPopRequested() { page.close() }
        function onResumeQuestionRequested(title, body, continueLabel, restartLabel) {
            resumeDialog.title = title
            resumeBody.text = body
            resumeContinue.text = continueLabel
            resumeRestart.text = restartLabel
            resumeDialog.answered = false
            resumeDialog.open()
        }
        function onNoteDialogRequested(title, text) {
            noteDialog.title = title
            noteField.text = text
            noteDialog.answered = false
            noteDialog.open()
            noteField.textArea.forceActiveFocus()
        }
        function onSnackbarRequested(text) { snack.show(text) }
    }
    // The marks move while a lesson plays and stop with it.
    readonly property bool lessonShowing: model && !model.loading && !model.hasError
    onLessonShowingChanged: lessonShowing ? marks.lessonStarted() : marks.lessonStopped()
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationHidden || Qt.application.state === Qt.ApplicationSuspended)
                page.model.applicationHidden()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // App bar
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: page.ink
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 4
                IconButton {
                    iconName: "arrow-back"
                    iconColor: "white"
                    onDark: true
                    tip: "بازگشت"
                    onClicked: page.leave()
                }
                Label {
                    Layout.fillWidth: true
                    text: page.model ? page.model.activeLessonTitle : ""
                    color: "white"
                    font.family: LmsTheme.fontFamily
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    Accessible.role: Accessible.Heading
                }
                IconButton {
                    visible: !!page.model
                    iconName: "note"
                    iconColor: "white"
                    onDark: true
                    tip: "یادداشت"
                    name: "یادداشت در این لحظه"
                    onClicked: page.model.composeNote()
                }
                IconToggle {
                    visible: !!page.model
                    on: !!page.model && page.model.bookmarked
                    iconName: on ? "bookmark-filled" : "bookmark"
                    iconColor: on ? LmsTheme.primary : "white"
                    onDark: true
                    tip: "نشان‌گذاری این جلسه"
                    onClicked: page.model.toggleBookmark()
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LmsSpinner {
                anchors.centerIn: parent
                visible: !!page.model && page.model.loading && !page.model.hasError
                color: "white"
            }
            // The error in place of the video: what happened, in one sentence, and when the link
            // was the cause, the way back to the lesson where it stood.
            ColumnLayout {
                id: errorPanel
                objectName: "playerError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 520)
                visible: !page.model || page.model.hasError
                spacing: 16
                onVisibleChanged: if (visible && retryButton.visible) retryButton.forceActiveFocus()

                LmsIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "alert-circle"
                    size: 40
                    color: "#FCA5A5"
                }
                AppErrorText {
                    Layout.fillWidth: true
                    horizontalAlignment: TextEdit.AlignHCenter
                    color: "#F1F5F9"
                    message: page.model ? page.model.errorText : "پخش‌کننده ویدیو آماده نشد. برنامه را دوباره نصب کنید."
                }
                PrimaryButton {
                    id: retryButton
                    objectName: "retryLesson"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: false
                    Layout.preferredWidth: 240
                    visible: !!page.model && page.model.errorRetryable
                    text: "دوباره پخش کن"
                    Accessible.name: "پخش دوبارهٔ درس از همان‌جایی که بود"
                    callback: function() { page.model.retryLesson() }
                }
            }

            Flickable {
                id: body
                anchors.fill: parent
                visible: page.model && !page.model.hasError
                opacity: page.model && page.model.loading ? 0 : 1
                contentHeight: bodyColumn.height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش پخش‌کننده" }

                Column {
                    id: bodyColumn
                    width: body.width

                    Item {
                        width: parent.width
                        height: (body.height > 320 ? body.height - 40 : Math.max(240, 0.82 * body.height)) + 8
                        PlayerVideoArea {
                            id: videoArea
                            objectName: "videoArea"
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            anchors.topMargin: 8
                            model: page.model
                            marks: page.marks
                        }
                    }
                    PlayerSheet {
                        width: parent.width
                        model: page.model
                    }
                }
            }
        }
    }

    Dialog {
        id: resumeDialog
        property bool answered: false
        function answer(continueWatching) {
            answered = true
            close()
            page.model.answerResumeQuestion(continueWatching)
        }
        anchors.centerIn: parent
        modal: true
        // A press outside does not answer it; Escape closes it without a choice, which closes
        // the player as the back button does.
        closePolicy: Popup.CloseOnEscape
        focus: true
        width: Math.min(440, page.width - 48)
        font.family: LmsTheme.fontFamily
        // The student who opens a lesson mostly wants to go on: Return answers that.
        onOpened: resumeContinue.forceActiveFocus(Qt.TabFocusReason)
        contentItem: Label {
            id: resumeBody
            wrapMode: Text.WordWrap
            font.family: LmsTheme.fontFamily
            font.pixelSize: 15
            horizontalAlignment: Text.AlignLeft
        }
        footer: DialogButtonBox {
            DialogButton {
                id: resumeRestart
                flat: true
                onClicked: resumeDialog.answer(false)
            }
            DialogButton {
                id: resumeContinue
                highlighted: true
                Accessible.defaultButton: true
                onClicked: resumeDialog.answer(true)
            }
        }
        PopupFocusReturn { popup: resumeDialog }
        onClosed: if (!answered) page.model.dismissResumeQuestion()
    }

    Dialog {
        id: noteDialog
        property bool answered: false
        anchors.centerIn: parent
        modal: true
        width: Math.min(480, page.width - 48)
        font.family: LmsTheme.fontFamily
        // The kit's field: Tab leaves it for the dialog's buttons instead of typing a tab.
        contentItem: LmsTextArea {
            id: noteField
            label: "متن یادداشت"
            textArea.placeholderText: "یادداشت خود را بنویسید…"
            textArea.horizontalAlignment: Text.AlignLeft
        }
        footer: DialogButtonBox {
            DialogButton {
                text: "انصراف"
                flat: true
                Accessible.name: "انصراف از یادداشت"
                onClicked: { noteDialog.answered = true; noteDialog.close(); page.model.answerNoteDialog(false, noteField.text) }
            }
            DialogButton {
                text: "ذخیره یادداشت"
                highlighted: true
                onClicked: { noteDialog.answered = true; noteDialog.close(); page.model.answerNoteDialog(true, noteField.text) }
            }
        }
        PopupFocusReturn { popup: noteDialog }
        onClosed: if (!answered) page.model.dismissNoteDialog()
    }

    LmsSnackBar { id: snack }
}
