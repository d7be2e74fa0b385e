#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

namespace lms::test {

// Runs the event loop until `done` holds; false when it never did. The limit only ends a
// hung test: no test measures time with it.
inline bool waitUntil(const std::function<bool()> &done, int limitMs = 30'000)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace lms::test
