import QtQuick
import Tarnik.App
import Tarnik.Ui

// A course, chapter or lesson description: rich text when it looks like HTML (paragraph and
// list margins set per tag), else the trimmed plain text; nothing for a blank text.
Text {
    id: root
    property string description
    readonly property var _shown: CourseText.description(description)

    visible: !_shown.empty
    text: _shown.text
    textFormat: _shown.html ? Text.RichText : Text.PlainText
    wrapMode: Text.Wrap
    font.family: LmsTheme.fontFamily
    font.pixelSize: LmsTheme.bodyMedium.pixelSize
    lineHeight: 1.55
    color: "#6B7280"
    Accessible.role: Accessible.StaticText
    Accessible.name: _shown.html ? CourseText.plainText(description) : _shown.text
}
