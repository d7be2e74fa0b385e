pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Tarnik.Ui

// One chapter: heading, done/total counter and bookmark, its description, its lesson rows.
// `fasl` is an entry of CourseDetailViewModel.fasls.
LmsCard {
    id: root
    property var fasl: ({})
    property var openAction: null
    property var faslBookmarkAction: null
    property var lessonBookmarkAction: null
    property var paymentsAction: null
    property var descriptionAction: null

    padding: 16
    implicitHeight: column.implicitHeight + 2 * padding

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: root.fasl.heading
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.titleMedium.pixelSize
                font.weight: Font.Bold
                color: LmsTheme.text
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                visible: (root.fasl.counter || "").length > 0
                // A ratio reads left to right inside the right-to-left row.
                text: "\u202A" + (root.fasl.counter || "") + "\u202C"
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.labelLarge.pixelSize
                font.weight: Font.Bold
                color: "#6B7280"
                Accessible.name: "تکمیل‌شده " + (root.fasl.counter || "")
            }
            IconToggle {
                on: root.fasl.bookmarked === true
                iconName: on ? "bookmark-filled" : "bookmark"
                iconColor: on ? LmsTheme.primary : "#6B7280"
                tip: "نشان‌گذاری فصل"
                name: "نشان‌گذاری " + (root.fasl.heading || "")
                onClicked: if (typeof root.faslBookmarkAction === "function") root.faslBookmarkAction(root.fasl.id)
            }
        }
        HtmlDescription {
            Layout.fillWidth: true
            description: root.fasl.description || ""
        }
        Repeater {
            model: root.fasl.lessons || []
            delegate: LessonRow {
                required property var modelData
                Layout.fillWidth: true
                lesson: modelData
                openAction: root.openAction
                bookmarkAction: root.lessonBookmarkAction
                paymentsAction: root.paymentsAction
                descriptionAction: root.descriptionAction
            }
        }
    }
}
