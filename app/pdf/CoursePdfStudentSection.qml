pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The course PDFs under the summary card; nothing at all for a course not owned.
ColumnLayout {
    id: root
    required property AppServices services
    property int courseId: 0
    property bool owned: false
    property var snack: null
    // Called with {courseId, documentId, title, viewOnly}: the page pushes the viewer.
    property var openAction: null
    // Made once, when the section is built; it lives as long as the section.
    property CoursePdfSectionViewModel model: null
    readonly property bool _loading: model !== null && model.loading
    readonly property string _error: model !== null ? model.errorText : ""

    visible: owned
    spacing: 0
    Component.onCompleted: model = services.newCoursePdfSectionViewModel(root, courseId, owned)
    onOwnedChanged: if (model) model.owned = owned

    Connections {
        target: root.model
        function onSnackRequested(message) { if (root.snack) root.snack.show(message) }
        function onOpenViewerRequested(inputs) { if (typeof root.openAction === "function") root.openAction(inputs) }
    }

    Text {
        Layout.topMargin: 20
        Layout.bottomMargin: 10
        text: "فایل‌های PDF دوره"
        font.family: LmsTheme.fontFamily
        font.pixelSize: LmsTheme.titleMedium.pixelSize
        font.weight: Font.ExtraBold
        color: LmsTheme.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    LmsSpinner {
        Layout.alignment: Qt.AlignHCenter
        Layout.margins: 16
        visible: root._loading
    }
    AppErrorText {
        Layout.fillWidth: true
        visible: !root._loading && root._error.length > 0
        message: root._error
    }
    Repeater {
        model: root.model === null || root._loading || root._error.length > 0 ? [] : root.model.documents
        delegate: LmsCard {
            id: card
            required property var modelData
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            padding: 12
            implicitHeight: docRow.implicitHeight + 2 * padding

            RowLayout {
                id: docRow
                width: parent.width
                spacing: 12
                PageIcon {
                    name: card.modelData.viewOnly ? "lock" : "pdf"
                    color: card.modelData.viewOnly ? "#6B7280" : LmsTheme.primary
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: card.modelData.title
                        wrapMode: Text.Wrap
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: LmsTheme.bodyLarge.pixelSize
                        font.weight: Font.DemiBold
                        color: LmsTheme.text
                    }
                    Text {
                        Layout.fillWidth: true
                        text: card.modelData.subtitle
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: LmsTheme.bodySmall.pixelSize
                        color: "#6B7280"
                    }
                }
                Row {
                    spacing: 4
                    IconButton {
                        iconName: "eye"
                        iconColor: LmsTheme.primary
                        tip: "مشاهده PDF"
                        name: "مشاهده PDF " + card.modelData.title
                        onClicked: root.model.open(card.modelData.id)
                    }
                    IconButton {
                        visible: !card.modelData.viewOnly
                        iconName: "download"
                        iconColor: LmsTheme.primary
                        tip: "دانلود PDF"
                        name: "دانلود PDF " + card.modelData.title
                        onClicked: root.model.download(card.modelData.id)
                    }
                }
            }
        }
    }
}
