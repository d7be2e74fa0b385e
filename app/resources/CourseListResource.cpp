#include "resources/CourseListResource.h"

#include "api/ApiMessages.h"

#include <QLoggingCategory>
#include <QPointer>

namespace lms {

Q_LOGGING_CATEGORY(lcResources, "lms.resources")

CourseListResource::CourseListResource(Fetch fetch, QObject *parent) : QObject(parent), m_fetch(std::move(fetch)) { }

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
        m_stale = true;
    }
}

void CourseListResource::start()
{
    m_started = true;
    m_stale = false;
    m_fetching = true;
    const quint64 generation = ++m_generation;
    emit changed();
    auto run = [](QPointer<CourseListResource> self, quint64 fetchGeneration) -> QCoro::Task<void> {
        try {
            co_await self->fetchOnce(fetchGeneration);
        } catch (const std::exception &e) {
            qCWarning(lcResources) << "course list fetch ended abnormally:" << e.what();
        }
    };
    run(this, generation);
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
    m_fetching = false;
    if (answer) {
        m_courses = std::move(answer->items);
        m_texts = std::make_shared<const PreparedCourseTexts>(m_courses);
        m_hasValue = true;
        m_error.reset();
    } else {
        m_error = failure;
    }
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
    if (m_resource) {
        m_resource->unwatch();
    }
}

} // namespace lms
