import QtQuick
import QtQuick.Controls.Basic

// A list that asks for a refresh when pulled well past its top and let go; the spinner at the
// top stays while `refreshing` is true.
ListView {
    id: root
    property bool refreshing: false
    // Off where the page shows its refresh elsewhere.
    property bool showsSpinner: true
    // What a screen reader calls the scroll bar: after what the list holds.
    property string scrollBarName: "نوار پیمایش فهرست"
    signal refreshRequested()

    property bool _pulled: false

    clip: true
    boundsBehavior: Flickable.DragAndOvershootBounds
    ScrollBar.vertical: ScrollBar { Accessible.name: root.scrollBarName }

    onVerticalOvershootChanged: {
        if (verticalOvershoot < -72)
            _pulled = true
    }
    onMovementEnded: {
        if (_pulled && !refreshing)
            refreshRequested()
        _pulled = false
    }

    LmsSpinner {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        z: 2
        size: 22
        strokeWidth: 2
        visible: root.showsSpinner && (root.refreshing || root.verticalOvershoot < -24)
    }
}
