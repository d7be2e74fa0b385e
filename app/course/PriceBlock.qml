import QtQuick
import QtQuick.Layouts
import Tarnik.Ui

// The price: with a valid coupon the struck-through full price, the payable amount and the
// discount. `price` is CourseDetailViewModel.price.
ColumnLayout {
    id: root
    property var price: ({})

    spacing: 2

    Text {
        visible: (root.price.original || "").length > 0
        text: root.price.original || ""
        font.family: LmsTheme.fontFamily
        font.pixelSize: LmsTheme.bodyMedium.pixelSize
        font.strikeout: true
        color: "#6B7280"
    }
    Text {
        text: root.price.payable || ""
        font.family: LmsTheme.fontFamily
        font.pixelSize: LmsTheme.titleMedium.pixelSize
        font.weight: Font.Bold
        color: LmsTheme.primary
    }
    Text {
        visible: (root.price.discount || "").length > 0
        text: root.price.discount || ""
        font.family: LmsTheme.fontFamily
        font.pixelSize: LmsTheme.bodyMedium.pixelSize
        font.weight: Font.DemiBold
        color: "#22C55E"
    }
}
