/*
 * Milliseconds since the first call, on one clock for the process; differences between readings
 * are what counts.
 */
#include "PlayerPageOptions.h"

#include <QElapsedTimer>

namespace lms {

PlayerPageOptions::Duration PlayerPageOptions::defaultSteadyNow()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return Duration{clock.elapsed()};
}

} // namespace lms
