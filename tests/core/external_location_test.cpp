#include "routing/ExternalLocation.h"

#include <gtest/gtest.h>

using namespace lms;

namespace {

const QString kScheme = QStringLiteral("tarnik-lms");

} // namespace

TEST(ExternalLocation, SchemeComesFromTheBundleIdentifier)
{
    EXPECT_EQ(ExternalLocations::schemeForBundleId(QStringLiteral("com.tarnik.lms")), QStringLiteral("tarnik-lms"));
    EXPECT_EQ(ExternalLocations::schemeForBundleId(QStringLiteral("ir.Example.Student.App")),
              QStringLiteral("example-student-app"));
    EXPECT_EQ(ExternalLocations::schemeForBundleId(QStringLiteral("lms")), QStringLiteral("lms"));
}

// Links open the pages a location names, rebuilt from their numbers; everything else leads to
// the catalogue with the refusal.
TEST(ExternalLocation, LinksOpenOnlyThePagesOfTheProgram)
{
    struct Case {
        const char *link;
        const char *location; // nullptr: refused, to the catalogue
    };
    const Case cases[] = {
        // the pages, in both spellings of a link without a host
        {"tarnik-lms://courses/12?lesson=3&t=95", "/courses/12?lesson=3&t=95"},
        {"tarnik-lms://courses/12", "/courses/12"},
        {"tarnik-lms:/courses/12?t=95", "/courses/12?t=95"},
        {"tarnik-lms:///courses/12?lesson=3", "/courses/12?lesson=3"},
        {"TARNIK-LMS://Courses/12", "/courses/12"},
        {"tarnik-lms://catalog", "/catalog"},
        {"tarnik-lms://library/", "/library"},
        {"tarnik-lms://payments", "/payments"},
        {"tarnik-lms://support/new", "/support/new"},
        {"tarnik-lms://support/41", "/support/41"},
        {"tarnik-lms://settings#profile", "/settings"},
        // what the course page does not read is dropped; numbers are rewritten as numbers
        {"tarnik-lms://courses/12?lesson=3&t=95&token=abc&next=https://evil.example", "/courses/12?lesson=3&t=95"},
        {"tarnik-lms://courses/12?lesson=abc&t=-5", "/courses/12"},
        {"tarnik-lms://courses/12?lesson=%33", "/courses/12?lesson=3"},
        {"tarnik-lms://courses/+12", "/courses/12"},
        // not a page of the program
        {"tarnik-lms://login", nullptr},
        {"tarnik-lms://", nullptr},
        {"tarnik-lms://courses", nullptr},
        {"tarnik-lms://courses/abc", nullptr},
        {"tarnik-lms://courses/0", nullptr},
        {"tarnik-lms://courses/-3", nullptr},
        {"tarnik-lms://courses/99999999999999999999999", nullptr},
        {"tarnik-lms://courses/12/lessons/3", nullptr},
        {"tarnik-lms://courses/12/../../settings", nullptr},
        {"tarnik-lms://courses/12%2F..%2Fsettings", nullptr},
        {"tarnik-lms://support/0", nullptr},
        {"tarnik-lms://player/12", nullptr},
        {"tarnik-lms:courses/12", nullptr},
        {"tarnik-lms:////evil.example/catalog", nullptr},
        // another scheme, a user, a port, a host that is no page
        {"https://tarnik.example/courses/12", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"tarnik-lmsx://courses/12", nullptr},
        {"tarnik-lms://student:secret@courses/12", nullptr},
        {"tarnik-lms://courses:8080/12", nullptr},
        {"tarnik-lms://evil.example/courses/12", nullptr},
        {"tarnik-lms://courses /12", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        const ExternalLocation got = ExternalLocations::fromLink(QString::fromUtf8(c.link), kScheme);
        if (c.location != nullptr) {
            EXPECT_EQ(got, (ExternalLocation{QString::fromUtf8(c.location), false}))
                << c.link << " gave " << got.location.toStdString();
        } else {
            EXPECT_EQ(got, (ExternalLocation{QStringLiteral("/catalog"), true}))
                << c.link << " gave " << got.location.toStdString();
        }
    }
    EXPECT_TRUE(ExternalLocations::fromLink(
                    QStringLiteral("tarnik-lms://courses/12?x=") + QString(4000, QLatin1Char('a')), kScheme)
                    .refused);
}

TEST(ExternalLocation, ArgumentsNameALinkOrALocation)
{
    const QString program = QStringLiteral("Tarnik_LMS");
    EXPECT_EQ(ExternalLocations::fromArguments({program}, kScheme), std::nullopt);
    EXPECT_EQ(
        ExternalLocations::fromArguments({program, QStringLiteral("--location"), QStringLiteral("/stats")}, kScheme),
        (ExternalLocation{QStringLiteral("/stats"), false}));
    EXPECT_EQ(ExternalLocations::fromArguments({program, QStringLiteral("tarnik-lms://courses/7?t=5")}, kScheme),
              (ExternalLocation{QStringLiteral("/courses/7?t=5"), false}));
    // The link wins; files and other words among the arguments are no link.
    EXPECT_EQ(ExternalLocations::fromArguments({program, QStringLiteral("--location=/stats"),
                                                QStringLiteral("/tmp/notes.txt"), QStringLiteral("tarnik-lms://nope")},
                                               kScheme),
              (ExternalLocation{QStringLiteral("/catalog"), true}));
    EXPECT_EQ(ExternalLocations::linkIn({program, QStringLiteral("--location=/stats")}, kScheme), std::nullopt);
    EXPECT_EQ(ExternalLocations::linkIn({program, QStringLiteral("https://tarnik.example/courses/1")}, kScheme),
              std::nullopt);
}

TEST(ExternalLocation, TheRefusalIsOnePersianSentence)
{
    const QString text = ExternalLocations::refusedLinkMessage();
    EXPECT_TRUE(text.contains(QChar(0x200C))) << "صفحه‌ای and نمی‌رسد need the non-joiner";
    EXPECT_TRUE(text.endsWith(QLatin1Char('.')));
    EXPECT_EQ(text.count(QLatin1Char('.')), 1);
}
