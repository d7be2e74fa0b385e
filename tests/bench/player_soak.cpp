// Memory of the player over a long evening: the player page (real libmpv with no picture, the
// stream proxy, the embedded server on loopback) plays one lesson for an hour, starting it over
// whenever it ends, then switches lessons 200 times. Prints the resident size after 5 minutes and at
// the end of playing, and after the 20th and the last switch, with the growth against the goals
// (2 % over the hour, 5 MiB over the switches). The page's picture, overlays and QML are not in it:
// tests/bench/player_memory measures the whole client.
//
// Usage: player_soak [--minutes 60] [--switches 200]
#include "DevServerHarness.h"
#include "MpvEngine.h"
#include "PlayerServer.h"
#include "PrivateHome.h"
#include "SecurePlayerPageModel.h"
#include "ServerTrust.h"
#include "SpinWait.h"
#include "async/BlockingWait.h"
#include "repository/LmsRepository.h"
#include "session/AppContainer.h"
#include "session/SessionNotifier.h"
#include "startup/SessionActivity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace lms;
using namespace lms::test;
using namespace std::chrono_literals;

namespace {

// The seeded five-minute lesson of the demo student's first course.
constexpr qint64 kLongLesson = 3;

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Lets the event loop run for `span` without spinning: an hour of polling would keep a core busy
// beside the player and its measure.
void waitInLoop(std::chrono::milliseconds span)
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

QString mib(qint64 kib)
{
    return QString::number(static_cast<double>(kib) / 1024.0, 'f', 1) + QStringLiteral(" MiB");
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/lms-soak-XXXXXX"));
    lms::test::usePrivateHome(home.path());
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("minutes"), QStringLiteral("minutes of playing"), QStringLiteral("n"), "60"},
                       {QStringLiteral("switches"), QStringLiteral("lesson switches"), QStringLiteral("n"), "200"}});
    parser.process(app);
    const int minutes = std::max(6, parser.value(QStringLiteral("minutes")).toInt());
    const int switches = std::max(21, parser.value(QStringLiteral("switches")).toInt());

    DevServerProcess server;
    if (!server.started()) {
        say(QStringLiteral("not ready: ") + server.startError());
        return 1;
    }
    if (const auto untrusted = trustServer(server)) {
        say(QStringLiteral("not ready: ") + *untrusted);
        return 1;
    }
    AppContainer::Options options;
    options.apiOptions = [&server] {
        ApiClientOptions api;
        api.baseUrl = QUrl(server.origin());
        api.ssl = sslTrusting(server);
        return api;
    };
    AppContainer container(options);
    const QString phone = QStringLiteral("09120000000");
    blockingWait(container.session().sendOtp(phone));
    blockingWait(container.session().verifyOtp(QStringLiteral("12345"), QString(), QString(), phone));
    if (!container.session().state().signedIn()) {
        say(QStringLiteral("not ready: sign-in failed"));
        return 1;
    }
    const Course course = blockingWait(container.repository().courseDetailCached(1)).item;
    QList<qint64> playable;
    for (const Lesson &lesson : course.flatLessons()) {
        if (lesson.isPlayable()) {
            playable.append(lesson.id);
        }
    }
    const std::optional<Lesson> longLesson = course.lessonById(kLongLesson);
    if (!longLesson || playable.size() < 2) {
        say(QStringLiteral("not ready: the course has too few lessons"));
        return 1;
    }
    StreamProxyOptions proxy;
    proxy.ssl = sslTrusting(server);
    auto calls = std::make_shared<PlayerServer>(container.repository(), container.apiClient(), proxy);
    SessionActivity::resetForTesting([] { return QDateTime::currentMSecsSinceEpoch(); });

    PlayerPageInputs inputs;
    inputs.course = course;
    inputs.lesson = *longLesson;
    inputs.seekSeconds = 0;
    auto page = std::make_unique<SecurePlayerPageModel>(calls, inputs, [] {
        MpvEngineOptions engine;
        engine.videoOutput = QStringLiteral("null");
        engine.audioOutput = QStringLiteral("null");
        return std::make_unique<MpvEngine>(engine);
    });
    page->start();
    if (!spinUntil([&] { return !page->loading() && page->positionMs() > 0; }, 120s)) {
        say(QStringLiteral("the lesson did not start: ") + page->errorText());
        return 1;
    }

    // An hour of one lesson, started over near its end as a student watching it again would.
    QElapsedTimer clock;
    clock.start();
    qint64 afterFiveMinutes = -1;
    int startsOver = 0;
    qint64 nextReport = 10;
    while (clock.elapsed() < minutes * 60'000LL) {
        waitInLoop(1s);
        if (afterFiveMinutes < 0 && clock.elapsed() >= 5 * 60'000LL) {
            afterFiveMinutes = residentKib();
            say(QStringLiteral("after 5 minutes: ") + mib(afterFiveMinutes));
        }
        if (clock.elapsed() >= nextReport * 60'000LL) {
            say(QStringLiteral("after %1 minutes: %2").arg(nextReport).arg(mib(residentKib())));
            nextReport += 10;
        }
        if (page->durationMs() > 0 && page->positionMs() >= page->durationMs() - 5'000) {
            page->seekTo(0);
            ++startsOver;
        }
        if (page->hasError()) {
            say(QStringLiteral("error while playing: ") + page->errorText());
            return 1;
        }
    }
    const qint64 afterPlaying = residentKib();
    const double growth
        = 100.0 * static_cast<double>(afterPlaying - afterFiveMinutes) / static_cast<double>(afterFiveMinutes);
    say(QStringLiteral("after %1 minutes (started over %2 times): %3, growth %4 % (goal <= 2 %: %5)")
            .arg(minutes)
            .arg(startsOver)
            .arg(mib(afterPlaying))
            .arg(growth, 0, 'f', 2)
            .arg(growth <= 2.0 ? QStringLiteral("met") : QStringLiteral("NOT met")));

    // Lesson switches, each waited for until the new lesson plays.
    qint64 afterTwenty = -1;
    int failed = 0;
    for (int i = 1; i <= switches; ++i) {
        const qint64 next = playable[i % playable.size()];
        page->switchLesson(next);
        if (!spinUntil([&] { return page->activeLessonId() == next && !page->loading() && page->positionMs() > 0; },
                       60s)) {
            ++failed;
        }
        if (i == 20) {
            spinFor(2s);
            afterTwenty = residentKib();
        }
    }
    spinFor(2s);
    const qint64 afterSwitches = residentKib();
    const double switchGrowth = static_cast<double>(afterSwitches - afterTwenty) / 1024.0;
    say(QStringLiteral("switches: after 20 %1, after %2 %3, growth %4 MiB (goal <= 5 MiB: %5); %6 did not play")
            .arg(mib(afterTwenty))
            .arg(switches)
            .arg(mib(afterSwitches))
            .arg(switchGrowth, 0, 'f', 1)
            .arg(switchGrowth <= 5.0 ? QStringLiteral("met") : QStringLiteral("NOT met"))
            .arg(failed));

    page->leave();
    spinUntil([&] { return page->canPop(); }, 60s);
    page.reset();
    return 0;
}
