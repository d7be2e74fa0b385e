import QtQuick
import QtQuick.Controls.Basic
import Tarnik.Ui

// The catalogue's cards in list order, 12 pixels apart and 12 below the last one.
// `courses` is a model with the roles of CatalogCourseModel; `openAction(courseId)` opens one.
ListView {
    id: root
    property var openAction: null

    spacing: 12
    clip: true
    bottomMargin: 12
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: true
    activeFocusOnTab: false
    reuseItems: true
    ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش دوره‌ها" }
    Accessible.role: Accessible.List
    Accessible.name: "فهرست دوره‌ها"

    delegate: CatalogCourseCard {
        required property var model
        width: ListView.view.width
        title: model.title
        metaLine: model.metaLine
        priceLabel: model.priceLabel
        coverUrl: model.coverUrl
        owned: model.owned
        buttonLabel: model.buttonLabel
        tapAction: () => { if (typeof root.openAction === "function") root.openAction(model.courseId) }
    }
}
