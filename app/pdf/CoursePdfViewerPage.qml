pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The full-screen reader of one course PDF, rendered from memory: pages one under the other,
// page moves, stepwise zoom, a jump-to-page dialog and the keyboard. The shell pushes it on
// CourseDetailPage.openPdfRequested and pops it on `closeRequested`.
Page {
    id: reader
    required property CoursePdfViewerViewModel model

    signal closeRequested()
    // What a screen reader calls the window's top layer while this page is on it.
    readonly property string pageTitle: model.title
    // Qt reports a Page as an unnamed tab; the window's top layer already carries the title.
    Accessible.ignored: true

    // Pixels per point at zoom 1.
    readonly property real _pointScale: 96 / 72
    property real _shownZoom: model.zoom
    Behavior on _shownZoom { NumberAnimation { id: zoomAnimation; duration: 200; easing.type: Easing.OutCubic } }

    Component.onCompleted: {
        reader.model.prepare()
        Qt.callLater(() => viewerFocus.forceActiveFocus())
    }
    background: Rectangle { color: LmsTheme.pageBackground }

    function pageTop(index) {
        let y = 8
        for (let i = 0; i < index; ++i)
            y += reader.model.pageSize(i + 1).height * reader._pointScale * reader._shownZoom + 8
        return y
    }
    function moveTo(pageNumber) {
        scrollAnimation.stop()
        scrollAnimation.to = Math.max(0, Math.min(pageTop(pageNumber - 1) - 8, pages.contentHeight - pages.height))
        scrollAnimation.start()
    }
    function openJumpDialog() {
        jumpField.text = String(reader.model.currentPage)
        jumpDialog.open()
    }
    function finishJump(accepted) {
        const value = accepted ? reader.model.readPageNumber(jumpField.text) : undefined
        jumpDialog.close()
        if (value !== undefined && value !== null) {
            reader.model.goToAbsolute(value)
            viewerFocus.forceActiveFocus()
        }
    }

    Connections {
        target: reader.model
        function onMoveToPageRequested(pageNumber) { reader.moveTo(pageNumber) }
        function onJumpDialogRequested() { reader.openJumpDialog() }
    }

    header: ToolBar {
        background: Rectangle { color: "white" }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 4

            IconButton {
                iconName: "arrow-up"
                rotation: 90
                tip: "بستن"
                name: "بستن " + reader.model.title
                onClicked: reader.closeRequested()
            }
            Text {
                Layout.fillWidth: true
                text: reader.model.title
                elide: Text.ElideRight
                font.family: LmsTheme.fontFamily
                font.pixelSize: LmsTheme.titleLarge.pixelSize
                font.weight: Font.Bold
                color: LmsTheme.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Row {
                visible: !reader.model.loading && reader.model.errorText.length === 0
                spacing: 2
                IconButton { iconName: "zoom-out"; tip: "کوچک‌نمایی (−)"; onClicked: reader.model.zoomOut() }
                IconButton { iconName: "zoom-in"; tip: "بزرگ‌نمایی (+)"; onClicked: reader.model.zoomIn() }
                IconButton { iconName: "arrow-up"; tip: "صفحه قبل (↑ / →)"; onClicked: reader.model.goPage(-1) }
                AbstractButton {
                    id: indicator
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: indicatorText.implicitWidth + 16
                    implicitHeight: indicatorText.implicitHeight + 12
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: "صفحه " + reader.model.pageIndicator + "، رفتن به صفحه"
                    Accessible.onPressAction: clicked()
                    onClicked: reader.openJumpDialog()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    contentItem: Text {
                        id: indicatorText
                        text: "\u202A" + reader.model.pageIndicator + "\u202C"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: LmsTheme.fontFamily
                        font.pixelSize: LmsTheme.bodyMedium.pixelSize
                        font.weight: Font.ExtraBold
                        color: LmsTheme.text
                    }
                    background: Rectangle {
                        radius: 8
                        color: indicator.hovered ? LmsTheme.pageBackground : "transparent"
                        FocusRing { shown: indicator.visualFocus; gap: 0; itemRadius: 8 }
                    }
                }
                IconButton { iconName: "find-in-page"; tip: "رفتن به صفحه (⌘G / Ctrl+G)"; onClicked: reader.openJumpDialog() }
                IconButton { iconName: "arrow-down"; tip: "صفحه بعد (↓ / ← / Space)"; onClicked: reader.model.goPage(1) }
            }
            PageIcon {
                visible: reader.model.viewOnly
                Layout.rightMargin: 12
                name: "lock"
                size: 20
                color: "#6B7280"
                Accessible.ignored: false
                Accessible.role: Accessible.Graphic
                Accessible.name: "فقط مشاهده"
            }
        }
    }

    LmsSpinner {
        anchors.centerIn: parent
        visible: reader.model.loading
    }
    AppErrorText {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        visible: !reader.model.loading && reader.model.errorText.length > 0
        message: reader.model.errorText
    }

    FocusScope {
        id: viewerFocus
        anchors.fill: parent
        visible: !reader.model.loading && reader.model.errorText.length === 0
        focus: true
        Accessible.role: Accessible.Document
        Accessible.name: reader.model.title
        Keys.onPressed: (event) => { event.accepted = reader.model.handleKey(event.key, event.modifiers, true) }

        ListView {
            id: pages
            anchors.fill: parent
            clip: true
            model: reader.model.pageCount
            spacing: 8
            topMargin: 8
            bottomMargin: 8
            // Free panning: the pages may be wider than the view.
            contentWidth: Math.max(width, widest + 16)
            flickableDirection: Flickable.HorizontalAndVerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: true
            keyNavigationEnabled: false
            ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش عمودی جزوه" }
            ScrollBar.horizontal: ScrollBar { Accessible.name: "نوار پیمایش افقی جزوه" }
            readonly property real widest: {
                let w = 0
                for (let i = 1; i <= reader.model.pageCount; ++i)
                    w = Math.max(w, reader.model.pageSize(i).width)
                return w * reader._pointScale * reader._shownZoom
            }
            // Zooming keeps the middle of the view where it was.
            property real _anchor: 0.5
            onContentHeightChanged: {
                if (zoomAnimation.running)
                    contentY = Math.max(0, _anchor * contentHeight - height / 2)
            }
            onContentYChanged: {
                if (!zoomAnimation.running && contentHeight > 0)
                    _anchor = (contentY + height / 2) / contentHeight
                if (!scrollAnimation.running) {
                    const index = indexAt(contentX + width / 2, contentY + 12)
                    if (index >= 0)
                        reader.model.viewShowsPage(index + 1)
                }
            }

            NumberAnimation on contentY {
                id: scrollAnimation
                running: false
                duration: 200
                easing.type: Easing.OutCubic
            }

            delegate: Item {
                id: pageSlot
                required property int index
                readonly property size points: reader.model.pageSize(index + 1)
                width: pages.contentWidth
                height: points.height * reader._pointScale * reader._shownZoom

                Rectangle {
                    // Drop shadow: black at 54 %, 2 right and 2 down, softened.
                    x: sheet.x + 2
                    y: 2
                    width: sheet.width + 2
                    height: sheet.height + 2
                    radius: 2
                    color: Qt.rgba(0, 0, 0, 0.54)
                    opacity: 0.5
                }
                PdfPageItem {
                    id: sheet
                    x: Math.max(8, (pageSlot.width - sheet.width) / 2)
                    width: pageSlot.points.width * reader._pointScale * reader._shownZoom
                    height: pageSlot.height
                    viewer: reader.model
                    page: pageSlot.index + 1
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "صفحه " + (pageSlot.index + 1)
                }
            }
        }
    }

    Dialog {
        id: jumpDialog
        PopupFocusReturn { popup: jumpDialog }
        anchors.centerIn: parent
        modal: true
        title: "رفتن به صفحه"
        width: Math.min(360, reader.width - 48)
        font.family: LmsTheme.fontFamily
        onOpened: jumpField.forceActiveFocus()
        onRejected: reader.finishJump(false)
        contentItem: LmsTextField {
            id: jumpField
            label: reader.model.jumpLabel
            digitsOnly: true
            onAccepted: reader.finishJump(true)
        }
        footer: DialogButtonBox {
            DialogButton {
                text: "انصراف"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            DialogButton {
                text: "برو"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: reader.finishJump(true)
    }
}
