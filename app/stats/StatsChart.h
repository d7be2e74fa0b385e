#pragma once

#include "AppExport.h"

#include <QList>

namespace lms {

// Bar heights and lengths as fractions of the largest value, so the charts need no numbers of
// their own. A day bar never shrinks below a visible stub, so an idle day still shows.
class LMS_APP_EXPORT StatsChart {
public:
    StatsChart() = delete;

    static constexpr double kDayStub = 0.04;

    // One fraction per day, in kDayStub..1 against the busiest day (a scale of at least 1).
    static QList<double> dayFractions(const QList<qint64> &seconds);
    // One fraction per course, in 0..1 against the most watched course (a scale of at least 1).
    static QList<double> courseFractions(const QList<qint64> &seconds);
};

} // namespace lms
