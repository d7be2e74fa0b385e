#pragma once

#include "AppExport.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace lms {

// The unread support-ticket count, fetched at once and then every 12 seconds while anything
// watches it. A failed fetch counts as 0; nothing is shown for it.
class LMS_APP_EXPORT UnreadTicketsPoller : public QObject {
    Q_OBJECT

public:
    using FetchCount = std::function<QCoro::Task<qint64>()>;

    explicit UnreadTicketsPoller(FetchCount fetch, std::chrono::milliseconds interval = std::chrono::seconds(12),
                                 QObject *parent = nullptr);

    // 0 until the first answer.
    [[nodiscard]] qint64 count() const { return m_count; }
    [[nodiscard]] bool polling() const { return m_watchers > 0; }

    // Watchers start the loop with an immediate fetch; when the last one leaves, it stops.
    void watch();
    void unwatch();
    // Ticket changes elsewhere: fetch now and restart the 12 seconds, if anything watches.
    void invalidate();

signals:
    void countChanged(qint64 count);
    // Every count the server answered, changed or not; a failed fetch is not an answer.
    void answered(qint64 count);

private:
    void fetchNow();
    QCoro::Task<void> runFetch(quint64 generation);

    FetchCount m_fetch;
    QTimer m_timer;
    int m_watchers = 0;
    qint64 m_count = 0;
    // A fetch answered after the loop was stopped or restarted is dropped.
    quint64 m_generation = 0;
};

} // namespace lms
