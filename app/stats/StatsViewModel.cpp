#include "stats/StatsViewModel.h"

#include "AppLogging.h"
#include "async/Detached.h"
#include "formats/JalaliFormat.h"
#include "formats/WatchDuration.h"
#include "repository/LmsRepository.h"
#include "stats/StatsChart.h"

namespace lms {

namespace {

template <typename T> QVariantList variantsOf(const QList<T> &values)
{
    QVariantList out;
    out.reserve(values.size());
    for (const T &value : values) {
        out.append(QVariant::fromValue(value));
    }
    return out;
}

StatsFigure figure(const QString &label, const QString &value, const char *icon, const char *color)
{
    return StatsFigure{label, value, QString::fromLatin1(icon), QString::fromLatin1(color),
                       label + QStringLiteral(": ") + value};
}

} // namespace

StatsViewModel::StatsViewModel(LmsRepository &repository, QObject *parent) : QObject(parent), m_repository(repository)
{
    reload();
}

QString StatsViewModel::dayChartHeading()
{
    return QStringLiteral("روند 30 روز اخیر");
}

QString StatsViewModel::dayChartNote()
{
    return QStringLiteral("هر ستون یک روز است. نشانگر را روی ستون بگذارید.");
}

QString StatsViewModel::coursesHeading()
{
    return QStringLiteral("پیشرفت در هر دوره");
}

QString StatsViewModel::emptyCoursesMessage()
{
    return QStringLiteral("هنوز جلسه‌ای پخش نکرده‌اید.");
}

QVariantList StatsViewModel::figures() const
{
    return m_stats ? variantsOf(figuresOf(*m_stats)) : QVariantList();
}

QVariantList StatsViewModel::days() const
{
    return m_stats ? variantsOf(dayBarsOf(m_stats->daily)) : QVariantList();
}

QVariantList StatsViewModel::courses() const
{
    return m_stats ? variantsOf(courseBarsOf(m_stats->courseRows)) : QVariantList();
}

QList<StatsFigure> StatsViewModel::figuresOf(const StudentStats &stats)
{
    return {
        figure(QStringLiteral("زمان یادگیری شما"), formatWatchDuration(stats.seconds), "insights", "#1294F2"),
        figure(QStringLiteral("جلسات تمام‌شده"), QString::number(stats.completions), "check-circle",
               "#22C55E"),
        figure(QStringLiteral("دوره‌های فعال"), QString::number(stats.courses), "books", "#0B7AD4"),
        figure(QStringLiteral("روزهای پیاپی"), QString::number(stats.streakDays), "flame", "#F59E0B"),
    };
}

QString StatsViewModel::dayLabel(const QString &day)
{
    const QDate date = QDate::fromString(day.trimmed(), Qt::ISODate);
    if (date.isValid()) {
        return JalaliFormat::day(QDateTime(date, QTime(0, 0)));
    }
    return JalaliFormat::fromIso(day, true);
}

QList<StatsDayBar> StatsViewModel::dayBarsOf(const QList<AnalyticsDay> &daily)
{
    QList<qint64> seconds;
    seconds.reserve(daily.size());
    for (const AnalyticsDay &day : daily) {
        seconds.append(day.seconds);
    }
    const QList<double> fractions = StatsChart::dayFractions(seconds);
    QList<StatsDayBar> bars;
    bars.reserve(daily.size());
    for (qsizetype i = 0; i < daily.size(); ++i) {
        const QString label = dayLabel(daily.at(i).day);
        const QString duration = formatWatchDuration(daily.at(i).seconds);
        bars.append(StatsDayBar{fractions.at(i), daily.at(i).seconds == 0, label + QLatin1Char('\n') + duration,
                                QStringLiteral("روز ") + label + QStringLiteral(": ") + duration});
    }
    return bars;
}

QList<StatsCourseBar> StatsViewModel::courseBarsOf(const QList<AnalyticsCourseRow> &rows)
{
    QList<qint64> seconds;
    seconds.reserve(rows.size());
    for (const AnalyticsCourseRow &row : rows) {
        seconds.append(row.seconds);
    }
    const QList<double> fractions = StatsChart::courseFractions(seconds);
    QList<StatsCourseBar> bars;
    bars.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const AnalyticsCourseRow &row = rows.at(i);
        const QString duration = formatWatchDuration(row.seconds);
        const QString detail = row.totalLessons != 0
            ? QStringLiteral("%1 از %2 جلسه · %3").arg(row.completedLessons).arg(row.totalLessons).arg(duration)
            : duration;
        bars.append(StatsCourseBar{row.title, duration, detail, fractions.at(i),
                                   QStringLiteral("دوره ") + row.title + QStringLiteral(": ") + detail});
    }
    return bars;
}

void StatsViewModel::reload()
{
    runDetached(reloadTask(), lcStats(), "statistics");
}

QCoro::Task<void> StatsViewModel::reloadTask()
{
    co_await m_load.fetch(*this, m_repository.studentStats(),
                          [this](StudentStats stats) { m_stats = std::move(stats); });
}

} // namespace lms
