import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// The student's own figures: four key numbers, watch time per day over 30 days and per course.
Item {
    id: page
    required property StatsViewModel model

    PageState {
        anchors.fill: parent
        loading: page.model.loading
        errorText: page.model.errorText
        retryName: "تلاش دوباره برای بارگذاری عملکرد من"
        onRetryRequested: page.model.reload()

        ScrollView {
            id: scroll
            anchors.fill: parent
            visible: page.model.hasStats
            contentWidth: availableWidth
            clip: true
            // The content is as wide as the view: no horizontal bar for a screen reader to find.
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            ScrollBar.vertical: ScrollBar { Accessible.name: "نوار پیمایش عملکرد من" }

            ColumnLayout {
                width: scroll.availableWidth
                spacing: 16

                // Four cards side by side when they fit, else two per row, else one: never a lone
                // card wrapped onto a row of its own.
                GridLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    columns: scroll.availableWidth >= 4 * 220 + 3 * 12 ? 4 : scroll.availableWidth >= 2 * 220 + 12 ? 2 : 1
                    columnSpacing: 12
                    rowSpacing: 12

                    Repeater {
                        model: page.model.figures
                        delegate: StatsFigureCard {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 220
                        }
                    }
                }

                StatsDayChart {
                    Layout.fillWidth: true
                    heading: page.model.dayChartHeading
                    note: page.model.dayChartNote
                    days: page.model.days
                }

                LmsCard {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 16
                    padding: 20
                    implicitWidth: 200
                    implicitHeight: courseColumn.implicitHeight + 40

                    ColumnLayout {
                        id: courseColumn
                        width: parent.width
                        spacing: 16

                        Text {
                            text: page.model.coursesHeading
                            font.family: LmsTheme.fontFamily
                            font.pixelSize: 16
                            font.weight: Font.ExtraBold
                            color: LmsTheme.text
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Repeater {
                            model: page.model.courses
                            delegate: StatsCourseBarRow {
                                Layout.fillWidth: true
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            Layout.topMargin: 24
                            Layout.bottomMargin: 24
                            visible: page.model.coursesEmpty
                            text: page.model.emptyCoursesMessage
                            font.family: LmsTheme.fontFamily
                            font.pixelSize: 14
                            color: LmsTheme.secondaryText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
        }
    }
}
