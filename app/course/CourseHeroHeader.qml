import QtQuick
import QtQuick.Layouts
import Tarnik.Ui

// Cover, title, meta line and description: side by side from 700 pixels of width, stacked
// (cover at most 420 wide, centred) below that. Without a cover only the text is shown.
Item {
    id: root
    property string title
    property string metaLine
    property string coverUrl
    property string description
    readonly property bool wide: width >= 700
    readonly property bool hasCover: coverUrl.length > 0

    implicitHeight: wide ? Math.max(hasCover ? wideCover.height : 0, wideText.implicitHeight)
                         : (hasCover ? narrowCover.height + 16 : 0) + narrowText.implicitHeight

    component TextColumn: ColumnLayout {
        id: textColumn
        property string title
        property string metaLine
        property string description
        spacing: 0
        Text {
            Layout.fillWidth: true
            text: textColumn.title
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.headlineSmall.pixelSize
            font.weight: Font.ExtraBold
            lineHeight: 1.35
            wrapMode: Text.Wrap
            color: LmsTheme.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: textColumn.metaLine.length > 0
            text: textColumn.metaLine
            font.family: LmsTheme.fontFamily
            font.pixelSize: LmsTheme.bodySmall.pixelSize
            font.weight: Font.DemiBold
            color: "#6B7280"
        }
        HtmlDescription {
            Layout.fillWidth: true
            Layout.topMargin: 12
            description: textColumn.description
        }
    }

    // Wide: cover box 280 on the start side, 22 gap, text filling the rest.
    CourseCoverFrame {
        id: wideCover
        visible: root.wide && root.hasCover
        anchors.left: parent.left
        anchors.top: parent.top
        width: 280
        url: root.coverUrl
        cornerRadius: 12
    }
    TextColumn {
        id: wideText
        visible: root.wide
        title: root.title
        metaLine: root.metaLine
        description: root.description
        anchors.left: root.hasCover ? wideCover.right : parent.left
        anchors.leftMargin: root.hasCover ? 22 : 0
        anchors.right: parent.right
        anchors.top: parent.top
    }

    // Narrow: cover centred above the text.
    CourseCoverFrame {
        id: narrowCover
        visible: !root.wide && root.hasCover
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        width: Math.min(420, root.width)
        url: root.coverUrl
        cornerRadius: 12
    }
    TextColumn {
        id: narrowText
        visible: !root.wide
        title: root.title
        metaLine: root.metaLine
        description: root.description
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: root.hasCover ? narrowCover.bottom : parent.top
        anchors.topMargin: root.hasCover ? 16 : 0
    }
}
