#pragma once

#include "AppExport.h"
#include "records/LearningRecords.h"
#include "resources/PageLoad.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

class LmsRepository;

// One of the four key figures at the top of the page.
struct StatsFigure {
    Q_GADGET
    QML_VALUE_TYPE(statsFigure)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString color MEMBER color)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)

public:
    QString label;
    QString value;
    QString icon;
    QString color;
    QString accessibleName;
    bool operator==(const StatsFigure &) const = default;
};

// One day of the 30-day chart.
struct StatsDayBar {
    Q_GADGET
    QML_VALUE_TYPE(statsDayBar)
    Q_PROPERTY(double fraction MEMBER fraction)
    Q_PROPERTY(bool idle MEMBER idle)
    Q_PROPERTY(QString tooltip MEMBER tooltip)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)

public:
    double fraction = 0;
    // No watching that day: drawn as a grey stub.
    bool idle = true;
    QString tooltip;
    QString accessibleName;
    bool operator==(const StatsDayBar &) const = default;
};

// One course of the per-course section.
struct StatsCourseBar {
    Q_GADGET
    QML_VALUE_TYPE(statsCourseBar)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString duration MEMBER duration)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(double fraction MEMBER fraction)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)

public:
    QString title;
    QString duration;
    QString detail;
    double fraction = 0;
    QString accessibleName;
    bool operator==(const StatsCourseBar &) const = default;
};

// The statistics page: the student's figures, loaded afresh on every visit.
class LMS_APP_EXPORT StatsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for the statistics page")

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasStats READ hasStats NOTIFY changed)
    Q_PROPERTY(QVariantList figures READ figures NOTIFY changed)
    Q_PROPERTY(QVariantList days READ days NOTIFY changed)
    Q_PROPERTY(QVariantList courses READ courses NOTIFY changed)
    Q_PROPERTY(bool coursesEmpty READ coursesEmpty NOTIFY changed)
    Q_PROPERTY(QString dayChartHeading READ dayChartHeading CONSTANT)
    Q_PROPERTY(QString dayChartNote READ dayChartNote CONSTANT)
    Q_PROPERTY(QString coursesHeading READ coursesHeading CONSTANT)
    Q_PROPERTY(QString emptyCoursesMessage READ emptyCoursesMessage CONSTANT)

public:
    explicit StatsViewModel(LmsRepository &repository, QObject *parent = nullptr);

    [[nodiscard]] bool loading() const { return m_load.loading(); }
    [[nodiscard]] QString errorText() const { return m_load.errorText(); }
    [[nodiscard]] bool hasStats() const { return m_stats.has_value(); }
    [[nodiscard]] QVariantList figures() const;
    [[nodiscard]] QVariantList days() const;
    [[nodiscard]] QVariantList courses() const;
    [[nodiscard]] bool coursesEmpty() const { return !m_stats || m_stats->courseRows.isEmpty(); }
    [[nodiscard]] static QString dayChartHeading();
    [[nodiscard]] static QString dayChartNote();
    [[nodiscard]] static QString coursesHeading();
    [[nodiscard]] static QString emptyCoursesMessage();

    Q_INVOKABLE void reload();
    QCoro::Task<void> reloadTask();

    static QList<StatsFigure> figuresOf(const StudentStats &stats);
    static QList<StatsDayBar> dayBarsOf(const QList<AnalyticsDay> &daily);
    static QList<StatsCourseBar> courseBarsOf(const QList<AnalyticsCourseRow> &rows);
    // The server's calendar day ("2024-07-30") in the Jalali calendar; other text unchanged.
    static QString dayLabel(const QString &day);

signals:
    void changed();

private:
    LmsRepository &m_repository;
    PageLoad m_load{[this] { emit changed(); }};
    std::optional<StudentStats> m_stats;
};

} // namespace lms
