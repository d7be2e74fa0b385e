#pragma once

#include "AppExport.h"
#include "records/Course.h"
#include "records/CourseSearchIndex.h"
#include "storage/CachedResult.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace lms {

// A course list kept for the whole run (the catalogue, my courses): fetched when a page first
// watches it, fetched again only after `invalidate()`, and keeping the previous list on screen
// while it refetches. With a peek, the first watch shows the cached list at once and fetches
// behind it. Its search texts are prepared once per list.
class LMS_APP_EXPORT CourseListResource : public QObject {
    Q_OBJECT

public:
    using Fetch = std::function<QCoro::Task<CachedListResult<Course>>()>;
    // The cached list or none, without the network.
    using Peek = std::function<QCoro::Task<std::optional<CachedListResult<Course>>>()>;

    explicit CourseListResource(Fetch fetch, QObject *parent = nullptr, Peek peek = {});

    [[nodiscard]] bool hasValue() const { return m_hasValue; }
    [[nodiscard]] bool isFetching() const { return m_fetching; }
    // The failure of the last fetch, until a later one succeeds.
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] const QList<Course> &courses() const { return m_courses; }
    // The list shown came from the cache, not from a fresh server answer.
    [[nodiscard]] bool fromCache() const { return m_fromCache; }
    [[nodiscard]] std::shared_ptr<const PreparedCourseTexts> texts() const { return m_texts; }

    // A page shows the list: fetches now when nothing was fetched yet or the list is stale.
    void watch();
    void unwatch();
    [[nodiscard]] int watchers() const { return m_watchers; }
    // Refetches now while a page shows the list, else on the next watch.
    void invalidate();
    // The student asked for a fresh list: nothing is shown until the answer arrives.
    void reload();

signals:
    void changed();

private:
    void start();
    QCoro::Task<void> firstLoad(quint64 generation);
    QCoro::Task<void> fetchOnce(quint64 generation);
    void take(CachedListResult<Course> answer);

    Fetch m_fetch;
    Peek m_peek;
    QList<Course> m_courses;
    std::shared_ptr<const PreparedCourseTexts> m_texts;
    std::optional<QString> m_error;
    bool m_hasValue = false;
    bool m_fromCache = false;
    bool m_started = false;
    bool m_stale = false;
    bool m_fetching = false;
    int m_watchers = 0;
    quint64 m_generation = 0;
};

// Keeps a page's watch on a resource for as long as the page lives.
class ResourceWatch {
public:
    ResourceWatch() = default;
    explicit ResourceWatch(CourseListResource *resource);
    ~ResourceWatch();
    ResourceWatch(const ResourceWatch &) = delete;
    ResourceWatch &operator=(const ResourceWatch &) = delete;

private:
    QPointer<CourseListResource> m_resource;
};

} // namespace lms
