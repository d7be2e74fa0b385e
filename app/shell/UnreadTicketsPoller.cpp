#include "shell/UnreadTicketsPoller.h"

#include "AppLogging.h"

#include <QPointer>

namespace lms {

UnreadTicketsPoller::UnreadTicketsPoller(FetchCount fetch, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), m_fetch(std::move(fetch))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &UnreadTicketsPoller::fetchNow);
}

void UnreadTicketsPoller::watch()
{
    if (++m_watchers == 1) {
        ++m_generation;
        fetchNow();
        m_timer.start();
    }
}

void UnreadTicketsPoller::unwatch()
{
    if (m_watchers > 0 && --m_watchers == 0) {
        ++m_generation;
        m_timer.stop();
    }
}

void UnreadTicketsPoller::invalidate()
{
    if (m_watchers == 0) {
        return;
    }
    ++m_generation;
    fetchNow();
    m_timer.start();
}

void UnreadTicketsPoller::fetchNow()
{
    runFetch(m_generation);
}

QCoro::Task<void> UnreadTicketsPoller::runFetch(quint64 generation)
{
    QPointer<UnreadTicketsPoller> self(this);
    qint64 count = 0;
    bool answered = false;
    try {
        count = co_await m_fetch();
        answered = true;
    } catch (const std::exception &e) {
        qCInfo(lcShell) << "unread ticket count failed:" << e.what();
        count = 0;
    }
    if (!self || generation != self->m_generation) {
        co_return;
    }
    if (answered) {
        emit self->answered(count);
    }
    if (!self) {
        co_return;
    }
    if (count != m_count) {
        m_count = count;
        emit countChanged(count);
    }
}

} // namespace lms
