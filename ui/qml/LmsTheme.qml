pragma Singleton
import QtQuick
import Tarnik.Ui

// The one light theme of the application: font, colour scheme, component defaults and the
// visual constants the shell and pages repeat. Components read it; nothing writes it.
QtObject {
    readonly property string fontFamily: "Vazirmatn"

    // Colour scheme
    readonly property color primary: "#1294F2"
    readonly property color primaryForeground: "#FFFFFF"
    readonly property color primaryContainer: "#D7EEFF"
    readonly property color primaryContainerForeground: "#063A66"
    readonly property color secondary: "#64748B"
    readonly property color secondaryForeground: "#FFFFFF"
    readonly property color secondaryContainer: "#E8ECF2"
    readonly property color secondaryContainerForeground: "#1C1D21"
    readonly property color tertiary: "#22C55E"
    readonly property color tertiaryForeground: "#FFFFFF"
    readonly property color error: "#EF4444"
    readonly property color errorForeground: "#FFFFFF"
    readonly property color surface: "#FFFFFF"
    readonly property color surfaceForeground: "#1C1D21"
    readonly property color surfaceVariantForeground: "#6B7280"
    readonly property color outline: "#D9DBE0"
    readonly property color outlineVariant: "#E6E8EC"
    readonly property color shadow: "#0F172A"
    readonly property color scrim: "#0F172A"
    readonly property color inverseSurface: "#1E293B"
    readonly property color inverseSurfaceForeground: "#F8FAFC"
    readonly property color inversePrimary: "#93C5FD"
    readonly property color surfaceTint: "transparent"

    // Page and component defaults
    readonly property color pageBackground: "#EFF1F6"
    readonly property color divider: "#E6E8EC"
    readonly property color text: "#1C1D21"
    readonly property color secondaryText: "#6B7280"
    // The dark blue of labels on light surfaces (avatar letter, outlined sweep button).
    readonly property color accentText: "#0B7AD4"
    readonly property color success: "#22C55E"

    readonly property color cardColor: "#FFFFFF"
    readonly property real cardRadius: 20
    readonly property color cardThemeShadowColor: Qt.rgba(0, 0, 0, 0.10)
    // The card shadow repeated by the shell and most pages.
    readonly property color cardShadowColor: "#14000000"
    readonly property real cardShadowOffsetY: 12
    readonly property real cardShadowBlur: 28

    readonly property color appBarColor: "#FFFFFF"
    readonly property color appBarForeground: "#1C1D21"
    readonly property color iconButtonColor: "#1C1D21"
    readonly property real filledButtonRadius: 14
    readonly property real filledButtonPaddingH: 20
    readonly property real filledButtonPaddingV: 14
    readonly property color textButtonColor: primary
    readonly property color progressColor: primary
    readonly property color listTileIcon: "#6B7280"
    readonly property color listTileText: "#1C1D21"

    readonly property color switchThumbOn: "#FFFFFF"
    readonly property color switchThumbOff: "#94A3B8"
    readonly property color switchTrackOn: primary
    readonly property color switchTrackOff: "#E2E8F0"

    readonly property color fieldFill: "#FFFFFF"
    readonly property real fieldPaddingH: 16
    readonly property real fieldPaddingV: 14
    readonly property real fieldRadius: 14
    readonly property color fieldLabel: "#6B7280"
    readonly property color fieldBorder: "#D7DCE5"
    readonly property real fieldBorderWidth: 1
    readonly property color fieldBorderFocused: primary
    readonly property real fieldBorderFocusedWidth: 1.6
    readonly property color fieldBorderDisabled: "#E6E8EC"
    readonly property color fieldBorderError: "#CF222E"

    // Keyboard focus: a ring just outside the focused control (FocusRing), dark blue on light
    // surfaces and light blue on the player's dark ones.
    readonly property color focusRing: "#063A66"
    readonly property color focusRingOnDark: "#93C5FD"
    readonly property real focusRingWidth: 2
    readonly property real focusRingGap: 3

    // Typography: fifteen styles, every one in Vazirmatn; headings are made bold by the pages.
    function _style(size, weight) {
        return Qt.font({ family: fontFamily, pixelSize: size, weight: weight })
    }
    readonly property font displayLarge: _style(57, Font.Normal)
    readonly property font displayMedium: _style(45, Font.Normal)
    readonly property font displaySmall: _style(36, Font.Normal)
    readonly property font headlineLarge: _style(32, Font.Normal)
    readonly property font headlineMedium: _style(28, Font.Normal)
    readonly property font headlineSmall: _style(24, Font.Normal)
    readonly property font titleLarge: _style(22, Font.Normal)
    readonly property font titleMedium: _style(16, Font.Medium)
    readonly property font titleSmall: _style(14, Font.Medium)
    readonly property font bodyLarge: _style(16, Font.Normal)
    readonly property font bodyMedium: _style(14, Font.Normal)
    readonly property font bodySmall: _style(12, Font.Normal)
    readonly property font labelLarge: _style(14, Font.Medium)
    readonly property font labelMedium: _style(12, Font.Medium)
    readonly property font labelSmall: _style(11, Font.Medium)

    // Endless decorative motion stops when the platform asks for reduced motion.
    readonly property bool reduceMotion: MotionPreference.reduced
}
