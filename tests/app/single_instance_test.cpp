// The real program started more than once by the same user, on the offscreen platform with a
// runtime folder of the test's own.
#include "TestMain.h"
#include "lms/BuildConfig.h"
#include "routing/ExternalLocation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        for (auto &copy : copies) {
            if (copy->state() != QProcess::NotRunning) {
                copy->kill();
                copy->waitForFinished(5000);
            }
        }
    }

    QProcess &start(QStringList arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("lms.instance.info=true\nlms.app.info=true"));
        process->setProcessEnvironment(environment);
        process->setProgram(QStringLiteral(LMS_PROGRAM));
        process->setArguments(arguments);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start();
        EXPECT_TRUE(process->waitForStarted(10000));
        copies.push_back(std::move(process));
        return *copies.back();
    }

    // Everything the copy wrote to its log so far.
    QString log(QProcess &copy)
    {
        logs[&copy] += QString::fromUtf8(copy.readAllStandardError());
        return logs[&copy];
    }

    bool waitForLog(QProcess &copy, const QString &text, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return log(copy).contains(text); }, ms);
    }

    [[nodiscard]] QString socketPath() const
    {
        const std::string_view id = lms::build::bundleId;
        return runtime.path() + QLatin1Char('/') + QString::fromUtf8(id.data(), qsizetype(id.size()))
            + QStringLiteral(".instance");
    }

    QTemporaryDir runtime{QDir::tempPath() + QStringLiteral("/runtime-XXXXXX")};
    std::vector<std::unique_ptr<QProcess>> copies;
    std::map<QProcess *, QString> logs;
};

const QString kListening = QStringLiteral("listening for later starts");
const QString kHandedOver = QStringLiteral("handed the start over");

} // namespace

TEST_F(SingleInstanceTest, StartsAtOnceLeaveOneRunningCopy)
{
    std::vector<QProcess *> started;
    for (int i = 0; i < 3; ++i) {
        started.push_back(&start());
    }
    // Two of them hand over and end; the one left runs the window.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count_if(started.begin(), started.end(),
                                 [](QProcess *p) { return p->state() == QProcess::NotRunning; })
                == 2;
        },
        60000));
    QTest::qWait(1000);
    int running = 0;
    for (QProcess *copy : started) {
        if (copy->state() == QProcess::NotRunning) {
            EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(copy->exitCode(), 0) << log(*copy).toStdString();
            EXPECT_TRUE(log(*copy).contains(kHandedOver)) << log(*copy).toStdString();
        } else {
            ++running;
            EXPECT_TRUE(log(*copy).contains(kListening)) << log(*copy).toStdString();
        }
    }
    EXPECT_EQ(running, 1);
}

TEST_F(SingleInstanceTest, TheRunningCopyOpensWhatLaterStartsAsk)
{
    QProcess &first = start();
    ASSERT_TRUE(waitForLog(first, kListening)) << log(first).toStdString();

    struct Case {
        QStringList arguments;
        QString logged;
    };
    const QString scheme = lms::ExternalLocations::urlScheme();
    const Case cases[] = {
        {{QStringLiteral("--location"), QStringLiteral("/courses/12?lesson=3&t=95")},
         QStringLiteral("asked to open /courses/12?lesson=3&t=95")},
        {{scheme + QStringLiteral("://courses/40?t=7")}, QStringLiteral("asked to open /courses/40?t=7")},
        {{scheme + QStringLiteral("://login")}, QStringLiteral("a link named no page of the program")},
    };
    for (const Case &c : cases) {
        QProcess &later = start(c.arguments);
        ASSERT_TRUE(later.waitForFinished(30000)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(later.exitCode(), 0) << log(later).toStdString();
        EXPECT_TRUE(waitForLog(first, c.logged)) << log(first).toStdString();
    }
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, ASocketLeftByAKilledCopyDoesNotBlock)
{
    QProcess &first = start();
    ASSERT_TRUE(waitForLog(first, kListening)) << log(first).toStdString();
    first.kill(); // SIGKILL: nothing is cleaned up
    first.waitForFinished(10000);
    ASSERT_TRUE(QFile::exists(socketPath())) << "the killed copy's socket should still be there";

    QProcess &next = start({QStringLiteral("--location"), QStringLiteral("/stats")});
    EXPECT_TRUE(waitForLog(next, kListening)) << log(next).toStdString();
    QTest::qWait(1000);
    EXPECT_EQ(next.state(), QProcess::Running) << log(next).toStdString();
}
