import QtQuick

// The keyboard focus ring: a line in the theme's ring colour drawn `gap` pixels outside the item
// it fills, shown while `shown` (usually the control's visualFocus). Inside a clipping list give
// it a gap of 0, or a negative one to draw it inside the item's edge, so that the whole ring stays
// visible.
Rectangle {
    property bool shown: false
    property real gap: LmsTheme.focusRingGap
    // The corner radius of the item it rings.
    property real itemRadius: 0
    // On the dark player surfaces the ring is light.
    property bool onDark: false

    anchors.fill: parent
    anchors.margins: -gap
    radius: itemRadius > 0 ? itemRadius + gap : 0
    color: "transparent"
    border.width: LmsTheme.focusRingWidth
    border.color: onDark ? LmsTheme.focusRingOnDark : LmsTheme.focusRing
    visible: shown
    Accessible.ignored: true
}
