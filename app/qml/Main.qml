import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Tarnik.Ui

// The window's root until the routed pages take its place.
ApplicationWindow {
    id: root
    visible: false
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    // The Basic style takes its colours and font from the theme.
    font: LmsTheme.bodyMedium
    palette.window: LmsTheme.pageBackground
    palette.windowText: LmsTheme.text
    palette.base: LmsTheme.surface
    palette.alternateBase: LmsTheme.pageBackground
    palette.text: LmsTheme.text
    palette.placeholderText: LmsTheme.surfaceVariantForeground
    palette.button: LmsTheme.primary
    palette.buttonText: LmsTheme.primaryForeground
    palette.highlight: LmsTheme.primary
    palette.highlightedText: LmsTheme.primaryForeground
    palette.link: LmsTheme.primary
    palette.dark: LmsTheme.primary
    palette.mid: LmsTheme.outline
    palette.midlight: LmsTheme.pageBackground
    palette.light: LmsTheme.surface
    palette.shadow: LmsTheme.shadow
    palette.toolTipBase: LmsTheme.inverseSurface
    palette.toolTipText: LmsTheme.inverseSurfaceForeground

    Column {
        anchors.centerIn: parent
        spacing: 8

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tarnik LMS"
            font.pixelSize: 28
            font.weight: Font.Bold
            color: LmsTheme.text
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "در حال آماده‌سازی…"
            font.pixelSize: 16
            color: LmsTheme.secondaryText
        }
    }
}
