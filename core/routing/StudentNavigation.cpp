/*
 * Holds the sidebar's entries in one table and answers questions about it by position. Selection
 * and heading share one prefix search, so they agree for a path under a listed entry, while a
 * course page gets a heading of its own with the catalogue selected. Table order is sidebar order,
 * and a position from studentIndexFor() can be passed to studentRouteFor().
 */
#include "routing/StudentNavigation.h"

#include <array>

namespace lms {

namespace {

struct Entry {
    const char16_t *label;
    const char *icon;
    const char *route;
};

const std::array<Entry, 9> kEntries{{
    {u"فهرست دوره‌ها", "storefront", "/catalog"},
    {u"دوره‌های من", "books", "/library"},
    {u"پرداخت‌ها و صورت‌حساب", "receipt", "/payments"},
    {u"نشان‌ها", "bookmark", "/bookmarks"},
    {u"یادداشت‌ها", "note", "/notes"},
    {u"جلسات آنلاین", "video-call", "/meetings"},
    {u"پشتیبانی", "support", "/support"},
    {u"عملکرد من", "insights", "/stats"},
    {u"تنظیمات", "settings", "/settings"},
}};

// Index of the /support row in kEntries. Moving rows means changing this as well, or the unread
// dot lands on another entry.
constexpr int kSupportPosition = 6;
constexpr int kEntryCount = static_cast<int>(kEntries.size());

const Entry &entryAt(int position)
{
    return kEntries[static_cast<std::size_t>(position)];
}

// Every entry but the catalogue, in the order its route is tried as a prefix of the path.
int positionByPrefix(const QString &path)
{
    // The catalogue at 0 is left out, so callers can tell "nothing matched" apart: /support/7
    // gives 6, /courses/12 gives -1.
    for (int position = 1; position < kEntryCount; ++position) {
        if (path.startsWith(QLatin1String(entryAt(position).route))) {
            return position;
        }
    }
    return -1;
}

} // namespace

QList<StudentDestination> studentDestinations(bool hasUnread)
{
    QList<StudentDestination> list;
    list.reserve(static_cast<qsizetype>(kEntries.size()));
    for (int position = 0; position < kEntryCount; ++position) {
        const Entry &e = entryAt(position);
        list.append({QString::fromUtf16(e.label), QLatin1String(e.icon), QLatin1String(e.route),
                     position == kSupportPosition && hasUnread});
    }
    return list;
}

int studentIndexFor(const QString &path)
{
    const int position = positionByPrefix(path);
    return position < 0 ? 0 : position;
}

QString studentCrumbFor(const QString &path)
{
    const int position = positionByPrefix(path);
    if (position >= 0) {
        return QString::fromUtf16(entryAt(position).label);
    }
    if (path.startsWith(QLatin1String("/courses/"))) {
        return QStringLiteral("جزئیات دوره");
    }
    return QString::fromUtf16(entryAt(0).label);
}

QString studentRouteFor(int position)
{
    // Must come before entryAt(), which indexes the array without a range check.
    if (position < 0 || position >= kEntryCount) {
        return QStringLiteral("/catalog");
    }
    return QLatin1String(entryAt(position).route);
}

} // namespace lms
