/*
 * Checks how location strings turn into pages and where the session state sends them. The first
 * test runs a table of locations through RouteTable::match and compares the page, the shell flag
 * and the page key, then reads the parsed numbers of two matches. The second gives
 * RouteTable::redirect a location and a sign-in state, where an empty result means stay, and ends
 * with the choice of the first location.
 */
#include "routing/RouteTable.h"

#include <gtest/gtest.h>

using namespace lms;

TEST(RouteTable, LocationsNameTheirPages)
{
    struct Case {
        const char *location;
        Page page;
        bool inShell;
        // Null means the key is not compared; the error rows use it, as only page and shell flag
        // count there.
        const char *key;
    };
    // Course keys are built from parsed numbers, so ?lesson=abc and a missing query both give
    // lesson 0 and t 0. A bad id in the path itself, as in /courses/x12, gives the error page
    // instead.
    const Case cases[] = {
        {"/login", Page::login, false, "/login"},
        {"/catalog", Page::catalog, true, "/catalog"},
        {"/support/new", Page::newTicket, true, "/support/new"},
        {"/support/41", Page::ticketDetail, true, "/support/41"},
        {"/support/abc", Page::error, false, nullptr},
        {"/courses/12?lesson=345&t=90", Page::courseDetail, true, "course-12-lesson-345-t-90"},
        {"/courses/12?lesson=345", Page::courseDetail, true, "course-12-lesson-345-t-0"},
        {"/courses/12?lesson=abc", Page::courseDetail, true, "course-12-lesson-0-t-0"},
        {"/courses/12", Page::courseDetail, true, "course-12-lesson-0-t-0"},
        {"/courses/x12", Page::error, false, nullptr},
        {"/courses/12/extra", Page::error, false, nullptr},
        {"/nowhere", Page::error, false, nullptr},
        {"/payments", Page::payments, true, "/payments"},
    };
    for (const auto &c : cases) {
        const RouteMatch m = RouteTable::match(QString::fromLatin1(c.location));
        EXPECT_EQ(m.page, c.page) << c.location;
        EXPECT_EQ(m.inShell, c.inShell) << c.location;
        if (c.key != nullptr) {
            EXPECT_EQ(m.pageKey, QString::fromLatin1(c.key)) << c.location;
        }
    }
    const RouteMatch course = RouteTable::match(QStringLiteral("/courses/12?lesson=345&t=90"));
    EXPECT_EQ(course.courseId, 12);
    EXPECT_EQ(course.lessonId, 345);
    EXPECT_EQ(course.startSeconds, 90);
    EXPECT_EQ(RouteTable::match(QStringLiteral("/support/41")).ticketId, 41);
}

TEST(RouteTable, RedirectsFollowTheSession)
{
    struct Case {
        const char *location;
        bool signedIn;
        // Null stands for no redirect at all.
        const char *target;
    };
    // Signed out, every row but /login goes to /login, even the unknown /nowhere. Signed in, only
    // /login is sent on, and /nowhere stays where it is.
    const Case cases[] = {
        {"/catalog", false, "/login"},     {"/nowhere", false, "/login"}, {"/courses/3", false, "/login"},
        {"/login", false, nullptr},        {"/login", true, "/catalog"},  {"/catalog", true, nullptr},
        {"/courses/3?t=5", true, nullptr}, {"/nowhere", true, nullptr},
    };
    for (const auto &c : cases) {
        const auto target = RouteTable::redirect(QString::fromLatin1(c.location), c.signedIn);
        if (c.target == nullptr) {
            EXPECT_FALSE(target.has_value()) << c.location;
        } else {
            EXPECT_EQ(target, QString::fromLatin1(c.target)) << c.location;
        }
    }
    // The root and a null string both fall back to the catalogue, while a deep link keeps its
    // query, so lesson 345 and second 90 survive the start.
    EXPECT_EQ(RouteTable::initialLocation(QStringLiteral("/")), QStringLiteral("/catalog"));
    EXPECT_EQ(RouteTable::initialLocation(QString()), QStringLiteral("/catalog"));
    EXPECT_EQ(RouteTable::initialLocation(QStringLiteral("/courses/12?lesson=345&t=90")),
              QStringLiteral("/courses/12?lesson=345&t=90"));
}
