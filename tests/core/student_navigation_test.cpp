/*
 * Checks the sidebar list of the student area and the two lookups built on it, from path to
 * position and back. Positions are plain indexes from 0 to 8, so the order of the entries is part
 * of what other code relies on, and input that fits nothing leads to the catalogue.
 */
#include "routing/StudentNavigation.h"

#include <gtest/gtest.h>

using namespace lms;

TEST(StudentNavigation, EntriesAreTheNineInSidebarOrder)
{
    const auto entries = studentDestinations(false);
    ASSERT_EQ(entries.size(), 9);
    const char *routes[]
        = {"/catalog", "/library", "/payments", "/bookmarks", "/notes", "/meetings", "/support", "/stats", "/settings"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(entries[i].route, QLatin1String(routes[i])) << i;
        EXPECT_FALSE(entries[i].showsDot) << i;
        // Every entry leads back to its own position.
        EXPECT_EQ(studentIndexFor(entries[i].route), i);
        EXPECT_EQ(studentRouteFor(i), entries[i].route);
    }
    EXPECT_EQ(entries[0].label, QStringLiteral("فهرست دوره‌ها"));
    EXPECT_EQ(entries[8].label, QStringLiteral("تنظیمات"));

    const auto unread = studentDestinations(true);
    for (int i = 0; i < 9; ++i) {
        // Position 6 is /support, the one entry that shows the dot for unread messages.
        EXPECT_EQ(unread[i].showsDot, i == 6) << i;
    }
}

TEST(StudentNavigation, PathsChooseEntryAndHeading)
{
    struct Case {
        const char *path;
        int index;
        const char16_t *crumb;
    };
    // Deeper paths select the entry they belong to, as /library/archive/2 gives 1. /courses/12 has
    // no entry of its own: it marks the catalogue at 0 but has its own heading.
    const Case cases[] = {
        {"/catalog", 0, u"فهرست دوره‌ها"},
        {"/library/archive/2", 1, u"دوره‌های من"},
        {"/courses/12", 0, u"جزئیات دوره"},
        {"/support/new", 6, u"پشتیبانی"},
        {"/support/41", 6, u"پشتیبانی"},
        {"/settings", 8, u"تنظیمات"},
        {"/stats", 7, u"عملکرد من"},
        {"/nowhere", 0, u"فهرست دوره‌ها"},
        {"/", 0, u"فهرست دوره‌ها"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(studentIndexFor(QLatin1String(c.path)), c.index) << c.path;
        EXPECT_EQ(studentCrumbFor(QLatin1String(c.path)), QString::fromUtf16(c.crumb)) << c.path;
    }
}

TEST(StudentNavigation, PositionsOutsideTheListGoToTheCatalogue)
{
    // -1 and 9 are the nearest positions on either side of the valid range.
    EXPECT_EQ(studentRouteFor(-1), QStringLiteral("/catalog"));
    EXPECT_EQ(studentRouteFor(9), QStringLiteral("/catalog"));
}
