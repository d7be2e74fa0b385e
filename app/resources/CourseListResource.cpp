/*
 * Holds one course list for the pages that watch it and decides when it is fetched. Each start()
 * takes a new generation number; its tasks compare theirs after every wait and drop out if a newer
 * start has happened, since running fetches are not cancelled. take() publishes a list, cached or
 * fetched, and ResourceWatch ties the watcher count to an object's lifetime.
 */
#include "resources/CourseListResource.h"

#include "AppLogging.h"
#include "api/ApiMessages.h"

#include <QCoroTimer>
#include <QPointer>

namespace lms {

CourseListResource::CourseListResource(Fetch fetch, QObject *parent, Peek peek)
    : QObject(parent), m_fetch(std::move(fetch)), m_peek(std::move(peek))
{
}

void CourseListResource::watch()
{
    ++m_watchers;
    if (!m_started || m_stale) {
        start();
    }
}

void CourseListResource::unwatch()
{
    m_watchers = std::max(0, m_watchers - 1);
}

void CourseListResource::invalidate()
{
    if (m_watchers > 0) {
        start();
    } else {
        // With no watcher the refetch waits for the next watch(), so repeated calls cost one
        // fetch.
        m_stale = true;
    }
}

void CourseListResource::reload()
{
    // m_courses keeps the old items, so readers must check hasValue(). Clearing the flag also lets
    // a failed fetch set m_error.
    m_hasValue = false;
    m_fromCache = false;
    m_error.reset();
    start();
}

void CourseListResource::start()
{
    const bool first = !m_started;
    m_started = true;
    m_stale = false;
    m_fetching = true;
    const quint64 generation = ++m_generation;
    emit changed();
    // Captures nothing: the lambda object is gone when start() returns, while the parameters are
    // copied into the coroutine frame and live until it ends.
    auto run = [](QPointer<CourseListResource> self, quint64 fetchGeneration, bool peekFirst) -> QCoro::Task<void> {
        try {
            // Two statements, not one conditional: GCC 12 destroys a conditional's task twice.
            if (peekFirst) {
                co_await self->firstLoad(fetchGeneration);
            } else {
                co_await self->fetchOnce(fetchGeneration);
            }
        } catch (const std::exception &e) {
            qCWarning(lcResources) << "course list fetch ended abnormally:" << e.what();
        }
    };
    run(this, generation, first && m_peek);
}

QCoro::Task<void> CourseListResource::firstLoad(quint64 generation)
{
    QPointer<CourseListResource> self(this);
    std::optional<CachedListResult<Course>> cached;
    try {
        cached = co_await m_peek();
    } catch (const std::exception &e) {
        qCInfo(lcResources) << "cached course list unreadable:" << e.what();
    }
    if (!self || generation != m_generation) {
        co_return;
    }
    if (cached) {
        take(std::move(*cached));
        // The server's list follows in a later turn, behind the cached one already on screen.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // The sleep was another wait, so the object and the generation are checked again.
        if (!self || generation != m_generation) {
            co_return;
        }
    }
    co_await fetchOnce(generation);
}

QCoro::Task<void> CourseListResource::fetchOnce(quint64 generation)
{
    QPointer<CourseListResource> self(this);
    std::optional<CachedListResult<Course>> answer;
    std::optional<QString> failure;
    try {
        answer = co_await m_fetch();
    } catch (...) {
        failure = ApiMessages::messageFrom(std::current_exception());
    }
    // A newer fetch started meanwhile decides what is shown.
    if (!self || generation != m_generation) {
        co_return;
    }
    // Cleared only by the newest fetch; an older one has left above while the newer may still be
    // running.
    m_fetching = false;
    if (answer) {
        take(std::move(*answer));
    } else if (m_hasValue) {
        // A list on screen stays there: a failed refetch behind it is only logged.
        qCInfo(lcResources) << "course list refetch failed; the shown list stays";
    } else {
        m_error = failure;
    }
    emit changed();
}

void CourseListResource::take(CachedListResult<Course> answer)
{
    m_courses = std::move(answer.items);
    m_fromCache = answer.fromCache;
    // Built from m_courses, so the list has to be assigned first. A holder of the earlier texts
    // keeps them through its shared pointer.
    m_texts = std::make_shared<const PreparedCourseTexts>(m_courses);
    m_hasValue = true;
    m_error.reset();
    emit changed();
}

ResourceWatch::ResourceWatch(CourseListResource *resource) : m_resource(resource)
{
    if (m_resource) {
        m_resource->watch();
    }
}

ResourceWatch::~ResourceWatch()
{
    // The QPointer is null when the resource was destroyed first, and then there is no count to
    // lower.
    if (m_resource) {
        m_resource->unwatch();
    }
}

} // namespace lms
