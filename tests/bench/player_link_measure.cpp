// A lesson on a slow, distant, dropping link: the client's player page (real libmpv, the stream
// proxy, the embedded server behind tests/support/link_shaper.py) beside libmpv reading the same
// media straight over the same link with its default network cache (a plain range file server
// behind a second link of the same shape). Prints medians, ratios and the outage figures;
// tests/bench/link_playback runs it for every link and lesson.
//
// Usage: player_link_measure --media FILE --rate-kbit N --delay-ms N [--runs 5] [--play-seconds 120]
//                            [--outages] [--label TEXT]
#include "DevServerHarness.h"
#include "LinkShaper.h"
#include "MpvEngine.h"
#include "PlayerServer.h"
#include "PrivateHome.h"
#include "SecurePlayerPageModel.h"
#include "ServerTrust.h"
#include "SpinWait.h"
#include "async/BlockingWait.h"
#include "pinning/ApiPins.h"
#include "repository/LmsRepository.h"
#include "session/AppContainer.h"
#include "session/SessionNotifier.h"
#include "signing/AppGate.h"
#include "startup/SessionActivity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

using namespace lms;
using namespace lms::test;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// The seeded five-minute lesson of the demo student's first course; its media is replaced.
constexpr qint64 kLesson = 3;

// Flushes after each line, since stdout to a pipe or file is block-buffered and a bench of many
// minutes would otherwise show nothing until late.
void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Takes the list by value, so sorting leaves the caller's order alone. An odd count gives the
// middle value, an even one the mean of the two middle ones: 1, 2, 3, 10 gives 2.5. An empty list
// gives -1, which can't be mistaken for a measured time or count because those start at 0.
double median(QList<double> values)
{
    if (values.isEmpty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Client over anchor, so a value below 1 means the client did better: 3 s against 4 s gives 0.75.
// An anchor of 0 can't be divided by and gets a text of its own; a link without anchor stalls
// makes that an ordinary case.
QString ratio(double client, double anchor)
{
    if (anchor <= 0) {
        return client <= 0 ? QStringLiteral("1.00 (both 0)") : QStringLiteral("inf (anchor 0)");
    }
    return QString::number(client / anchor, 'f', 2);
}

// The client page and the anchor engine both start from these options, so neither needs a screen
// or sound device and they are compared on the same terms.
MpvEngineOptions headless()
{
    MpvEngineOptions options;
    options.videoOutput = QStringLiteral("null");
    options.audioOutput = QStringLiteral("null");
    return options;
}

// The page's server calls with the sessions it opens and ends counted.
class CountingServer : public PlayerServer {
public:
    using PlayerServer::PlayerServer;
    QCoro::Task<PlaybackSession> startPlayback(qint64 lessonId, bool prefetch) override
    {
        PlaybackSession session = co_await PlayerServer::startPlayback(lessonId, prefetch);
        // Recorded after the base call has returned, because the token is known only then. A start
        // that throws leaves no entry and so isn't expected to be ended.
        started.append(session.sessionToken);
        co_return session;
    }
    QCoro::Task<void> endPlayback(QString sessionToken) override
    {
        // Counts the page's request to end, before any answer to it, and must stay ahead of the
        // next line, which moves the token away.
        ++ended[sessionToken];
        co_await PlayerServer::endPlayback(std::move(sessionToken));
    }
    QStringList started;
    // Number of end calls by token. A count rather than a set, so that outage() can tell a session
    // ended twice from one ended once.
    QHash<QString, int> ended;
};

// A plain HTTP range server for the media, started for the anchor.
class FileServer {
public:
    // Starts the script and learns its port from the first line it prints, waiting up to 10 s for
    // output. If no such line comes, the port stays 0. The script's error output goes straight to
    // the bench's own, which leaves its standard output to the port line.
    explicit FileServer(const QString &path)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral(LMS_SOURCE_DIR "/tests/bench/range_file_server.py"), path});
        m_process.waitForReadyRead(10'000);
        static const QRegularExpression listening(QStringLiteral("listening on (\\d+)"));
        const auto match = listening.match(QString::fromUtf8(m_process.readLine()));
        m_port = match.hasMatch() ? match.captured(1).toUShort() : 0;
    }
    ~FileServer()
    {
        // Closing the script's standard input is the request to stop. A process still running
        // after 3 s is killed and waited for again, so that the QProcess isn't destroyed with a
        // running child.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    [[nodiscard]] quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// What one run of a player saw: the first picture, stalls while playing, the picture after a seek.
struct PlayFigures {
    // Seconds from the start of the clock, or -1 if no picture came in time; main() keeps negative
    // values out of the medians.
    double firstPicture = -1;
    int stalls = 0;
    double stalledSeconds = 0;
};

// Watches a player for `seconds` of wall time: a stall is the engine waiting for data while it
// should play.
void watchStalls(const std::function<bool()> &buffering, int seconds, PlayFigures &figures)
{
    // Samples the state every 50 ms and acts on its changes: going into waiting counts a stall and
    // notes the time, coming out adds the length. Waiting seen from 1000 ms to 1250 ms is one
    // stall of 0.25 s. A wait that falls between two samples goes unseen, for client and anchor
    // alike. A player already waiting at the first sample counts as stalled.
    QElapsedTimer clock;
    clock.start();
    bool stalled = false;
    qint64 stalledSince = 0;
    while (clock.elapsed() < seconds * 1000LL) {
        spinFor(50ms);
        const bool now = buffering();
        if (now && !stalled) {
            ++figures.stalls;
            stalledSince = clock.elapsed();
        } else if (!now && stalled) {
            figures.stalledSeconds += static_cast<double>(clock.elapsed() - stalledSince) / 1000.0;
        }
        stalled = now;
    }
    // A stall still open when the time is up has had no change back to playing, so its length up
    // to now is added here.
    if (stalled) {
        figures.stalledSeconds += static_cast<double>(clock.elapsed() - stalledSince) / 1000.0;
    }
}

// The time until the picture moves at the seek target.
double pictureAfterSeek(const std::function<milliseconds()> &position, milliseconds target, QElapsedTimer &clock)
{
    // The first position seen near the target. The window runs from 5 s before to 10 s after it,
    // as a seek may land on a keyframe beside the target, while the old position far behind is
    // ignored. For a target of 255 s that is 250 s to 265 s. Landing at 254.0 s isn't enough: the
    // position must pass 254.2 s, which shows playing rather than a mere jump.
    std::optional<milliseconds> landed;
    const bool moved = spinUntil(
        [&] {
            const milliseconds now = position();
            if (!landed && now >= target - 5s && now <= target + 10s) {
                landed = now;
            }
            return landed && now > *landed + 200ms;
        },
        120s);
    // The caller restarts the clock just before it seeks, so this is the time since the seek,
    // including the 200 ms of playing that prove movement. It is -1 if that didn't happen within
    // 120 s.
    return moved ? static_cast<double>(clock.elapsed()) / 1000.0 : -1;
}

// Holds what the rounds share: one server, one shaped link, one signed-in container and one call
// counter, all set up by start(), which must succeed before any other method is used. Pages and
// engines are made anew for each measurement. Members are destroyed in reverse order, so the link
// goes before the server it leads to.
struct Bench {
    std::unique_ptr<DevServerProcess> server;
    std::unique_ptr<LinkShaper> link;
    std::unique_ptr<AppContainer> container;
    std::shared_ptr<CountingServer> calls;
    Course course;
    Lesson lesson;
    QString mediaPath;
    LinkShaper::Shape shape;
    // Set by start() when it returns false. main() takes an empty text to mean that the media file
    // itself was missing.
    QString error;

    QSslConfiguration ssl() const { return sslTrusting(*server); }

    // The steps build on each other: the link needs the server's port, the API options need the
    // link, sign-in needs the container, and the lesson needs a signed-in session. The first step
    // that fails stores its reason in error and ends the setup.
    bool start()
    {
        server = std::make_unique<DevServerProcess>();
        if (!server->started()) {
            error = server->startError();
            return false;
        }
        const QString target = server->dataDir() + QStringLiteral("/media/lesson-long.ts");
        // QFile::copy doesn't overwrite, so the seeded file has to go first or the copy would
        // fail.
        QFile::remove(target);
        if (!QFile::copy(mediaPath, target)) {
            error = QStringLiteral("cannot put the media in place");
            return false;
        }
        link = std::make_unique<LinkShaper>(portOf(server->origin()), shape);
        if (!link->started()) {
            error = QStringLiteral("the link did not start");
            return false;
        }
        if (const auto untrusted = trustServer(*server)) {
            error = *untrusted;
            return false;
        }
        AppContainer::Options options;
        // Captures this and reads the link and the server, so both must exist before the container
        // is made, and the Bench must stay where it is while the container lives. The base URL is
        // the link's origin, not the server's, which puts the API calls on the shaped link,
        // sign-in included.
        options.apiOptions = [this] {
            ApiClientOptions api;
            api.baseUrl = QUrl(link->origin());
            api.ssl = ssl();
            return api;
        };
        container = std::make_unique<AppContainer>(options);
        SessionNotifier &session = container->session();
        const QString phone = QStringLiteral("09120000000");
        blockingWait(session.sendOtp(phone));
        blockingWait(session.verifyOtp(QStringLiteral("12345"), QString(), QString(), phone));
        if (!session.state().signedIn()) {
            error = QStringLiteral("sign-in failed");
            return false;
        }
        course = blockingWait(container->repository().courseDetailCached(1)).item;
        const std::optional<Lesson> found = course.lessonById(kLesson);
        if (!found) {
            error = QStringLiteral("no five-minute lesson");
            return false;
        }
        lesson = *found;
        StreamProxyOptions proxy;
        proxy.ssl = ssl();
        calls = std::make_shared<CountingServer>(container->repository(), container->apiClient(), proxy);
        SessionActivity::resetForTesting([] { return QDateTime::currentMSecsSinceEpoch(); });
        return true;
    }

    // Gives a page that isn't started yet, so the caller can start its clock or connect its
    // watchers first. The pages share calls, which is why the session counts run on across
    // measurements.
    std::unique_ptr<SecurePlayerPageModel> openPage()
    {
        PlayerPageInputs inputs;
        inputs.course = course;
        inputs.lesson = lesson;
        inputs.seekSeconds = 0;
        auto page = std::make_unique<SecurePlayerPageModel>(calls, inputs,
                                                            [] { return std::make_unique<MpvEngine>(headless()); });
        return page;
    }

    // Waits up to 60 s for the page to allow leaving before destroying it, which gives it time to
    // finish its closing work. The pointer is taken by reference and is null afterwards.
    static void leave(std::unique_ptr<SecurePlayerPageModel> &page)
    {
        page->leave();
        spinUntil([&] { return page->canPop(); }, 60s);
        page.reset();
        spinFor(200ms);
    }

    // The client: the page from pressing play.
    PlayFigures clientPlay(int playSeconds)
    {
        PlayFigures figures;
        auto page = openPage();
        QElapsedTimer clock;
        clock.start();
        page->start();
        // With no video output, a position above 0 stands for the first picture. An error also
        // ends the wait, so a failed start doesn't cost the full 120 s, and hasError() is asked
        // again to tell the two outcomes apart.
        if (spinUntil([&] { return page->positionMs() > 0 || page->hasError(); }, 120s) && !page->hasError()) {
            figures.firstPicture = static_cast<double>(clock.elapsed()) / 1000.0;
            // Either flag counts as waiting, and a change from one straight to the other remains a
            // single stall.
            watchStalls([&] { return page->buffering() || page->waitingForLink(); }, playSeconds, figures);
        }
        leave(page);
        return figures;
    }

    // Returns the seconds from the seek to a moving picture, or -1 if the lesson didn't start or
    // the seek didn't land. firstPicture is written only after a good start, so the caller sets it
    // to -1 beforehand; it gives the round a second start time.
    double clientSeek(milliseconds target, double &firstPicture)
    {
        auto page = openPage();
        QElapsedTimer clock;
        clock.start();
        page->start();
        double seconds = -1;
        if (spinUntil([&] { return page->positionMs() > 0 || page->hasError(); }, 120s) && !page->hasError()) {
            firstPicture = static_cast<double>(clock.elapsed()) / 1000.0;
            spinFor(5s);
            // From here the clock times the seek alone, without the start and the 5 s of playing.
            clock.restart();
            page->seekTo(target.count());
            seconds = pictureAfterSeek([&] { return milliseconds{page->positionMs()}; }, target, clock);
        }
        leave(page);
        return seconds;
    }

    // The anchor: libmpv with its default network cache, reading the file straight over a link of
    // the same shape.
    std::unique_ptr<MpvEngine> anchorEngine()
    {
        auto engine = std::make_unique<MpvEngine>(headless());
        // mpv's own defaults (the client's engine is created with smaller demuxer buffers).
        blockingWait(engine->setProperty(QStringLiteral("demuxer-max-bytes"), QStringLiteral("157286400")));
        // 50 MiB kept behind the play position (50 × 1024 × 1024 = 52428800), beside the 150 MiB
        // ahead set above.
        blockingWait(engine->setProperty(QStringLiteral("demuxer-max-back-bytes"), QStringLiteral("52428800")));
        return engine;
    }

    // Mirrors clientPlay() so that the figures can be compared: the clock starts before the open,
    // which is therefore part of the first-picture time, and the same 120 s limit and stall watch
    // apply.
    PlayFigures anchorPlay(const QUrl &url, int playSeconds)
    {
        PlayFigures figures;
        auto engine = anchorEngine();
        QElapsedTimer clock;
        clock.start();
        blockingWait(engine->open(url, true));
        if (spinUntil([&] { return engine->position() > 0ms; }, 120s)) {
            figures.firstPicture = static_cast<double>(clock.elapsed()) / 1000.0;
            watchStalls([&] { return engine->buffering(); }, playSeconds, figures);
        }
        engine->dispose();
        return figures;
    }

    // Takes the same steps as clientSeek(), with the same 5 s of playing before the seek. The wait
    // for the seek call counts too, because the clock is restarted ahead of it.
    double anchorSeek(const QUrl &url, milliseconds target, double &firstPicture)
    {
        auto engine = anchorEngine();
        QElapsedTimer clock;
        clock.start();
        blockingWait(engine->open(url, true));
        double seconds = -1;
        if (spinUntil([&] { return engine->position() > 0ms; }, 120s)) {
            firstPicture = static_cast<double>(clock.elapsed()) / 1000.0;
            spinFor(5s);
            clock.restart();
            blockingWait(engine->seek(target));
            seconds = pictureAfterSeek([&] { return engine->position(); }, target, clock);
        }
        engine->dispose();
        return seconds;
    }

    // One outage in the middle of a lesson: how soon it plays on after the link's return, how far
    // from where it stood, whether an error showed, whether every session was ended.
    void outage(bool refused, int seconds)
    {
        // calls->started keeps growing over the whole bench, so the sessions from this index on
        // are the ones this outage opened.
        const int startedBefore = static_cast<int>(calls->started.size());
        auto page = openPage();
        bool errorShown = false;
        bool sentenceShown = false;
        // Latches both flags on the page's signals, so an error or sentence that shows briefly and
        // goes again is still reported. It refers to local variables, which is sound because
        // leave() destroys the page before this method returns.
        const auto watch = [&] {
            errorShown = errorShown || page->hasError();
            sentenceShown = sentenceShown || page->waitingForLink();
        };
        QObject::connect(page.get(), &SecurePlayerPageModel::statusChanged, watch);
        QObject::connect(page.get(), &SecurePlayerPageModel::waitingForLinkChanged, watch);
        page->start();
        if (!spinUntil([&] { return page->positionMs() > 0 || page->hasError(); }, 120s) || page->hasError()) {
            say(QStringLiteral("outage %1 %2 s: the lesson did not start")
                    .arg(refused ? "refused" : "lost")
                    .arg(seconds));
            leave(page);
            return;
        }
        spinFor(20s);
        if (refused) {
            link->refuse();
        } else {
            link->lose();
        }
        spinFor(std::chrono::seconds{seconds});
        // Read at the end of the outage, not its beginning: the player may have played on from its
        // buffer in between, and that part is no loss of place.
        const qint64 stood = page->positionMs();
        link->restore();
        QElapsedTimer back;
        back.start();
        // Plays on: the position moves past where it stood.
        const bool moving = spinUntil([&] { return page->positionMs() > stood + 500 && !page->waitingForLink(); }, 60s);
        // Passing the mark takes 500 ms of playing by itself, so that much is taken off: movement
        // seen after 2300 ms is reported as 1.80 s. The floor of 0 covers a position that jumps
        // ahead sooner. -1 means it didn't play on within 60 s.
        const double playsOn = moving ? std::max(0.0, static_cast<double>(back.elapsed() - 500) / 1000.0) : -1;
        const qint64 resumedAt = page->positionMs();
        spinFor(5s);
        leave(page);
        // Leaves time for end calls that come after the page is gone, before they are counted.
        spinFor(2s);
        int unended = 0;
        for (qsizetype i = startedBefore; i < calls->started.size(); ++i) {
            // Exactly one end call is right. A session without an entry reads as 0, so one never
            // ended and one ended twice both count here.
            unended += calls->ended.value(calls->started[i]) == 1 ? 0 : 1;
        }
        // The position figure takes off the same 500 ms: standing at 40000 ms and seen at 40600 ms
        // gives 0.1 s. It is an absolute distance, so a jump back shows as much as a jump ahead.
        say(QStringLiteral(
                "outage %1 %2 s: plays on %3 s after the link's return (goal <= 3), position %4 s from where "
                "it stood (goal <= 2), sentence shown %5, error shown %6, sessions not ended %7 of %8")
                .arg(refused ? "refused" : "lost")
                .arg(seconds)
                .arg(playsOn, 0, 'f', 2)
                .arg(static_cast<double>(std::abs(resumedAt - stood - 500)) / 1000.0, 0, 'f', 1)
                .arg(sentenceShown ? "yes" : "no")
                .arg(errorShown ? "yes" : "no")
                .arg(unended)
                .arg(calls->started.size() - startedBefore));
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Declared first so that the directory is removed last, after the bench that uses it. The
    // private home is set before the application object and the container exist, so that neither
    // starts out with the user's own.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/lms-link-bench-XXXXXX"));
    lms::test::usePrivateHome(home.path());
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("media"), QStringLiteral("MPEG-TS file"), QStringLiteral("file")},
                       {QStringLiteral("rate-kbit"), QStringLiteral("link rate"), QStringLiteral("kbit"), "8000"},
                       {QStringLiteral("delay-ms"), QStringLiteral("one-way delay"), QStringLiteral("ms"), "20"},
                       {QStringLiteral("runs"), QStringLiteral("runs"), QStringLiteral("n"), "5"},
                       {QStringLiteral("play-seconds"), QStringLiteral("playing per run"), QStringLiteral("s"), "120"},
                       {QStringLiteral("label"), QStringLiteral("link and lesson"), QStringLiteral("text"), "link"},
                       {QStringLiteral("outages"), QStringLiteral("also 30 s and 90 s outages of both kinds")},
                       {QStringLiteral("no-playing"), QStringLiteral("only the outages")}});
    parser.process(app);
    Bench bench;
    bench.mediaPath = parser.value(QStringLiteral("media"));
    bench.shape = {parser.value(QStringLiteral("rate-kbit")).toInt(), parser.value(QStringLiteral("delay-ms")).toInt()};
    const QString label = parser.value(QStringLiteral("label"));
    // toInt() gives 0 for text that isn't a number, so a bad or zero value still makes one run.
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const int playSeconds = parser.value(QStringLiteral("play-seconds")).toInt();
    // The file is checked first, so a wrong path is reported without starting a server.
    if (!QFileInfo(bench.mediaPath).isFile() || !bench.start()) {
        say(QStringLiteral("%1: not ready: %2")
                .arg(label, bench.error.isEmpty() ? QStringLiteral("no media") : bench.error));
        return 1;
    }
    if (!parser.isSet(QStringLiteral("no-playing"))) {
        // Lives for this block only, so the script has stopped before the outages begin.
        FileServer files(bench.mediaPath);
        // A point far ahead that neither player has read five seconds after its first picture.
        const milliseconds target{static_cast<qint64>(bench.lesson.durationSeconds) * 850};
        QList<double> firstClient, firstAnchor, stallsClient, stallsAnchor, stalledClient, stalledAnchor, seekClient,
            seekAnchor;
        // The players take turns within a round, so they don't compete for the machine, and each
        // has its own link: the client uses bench.link, the anchor the one made here.
        for (int run = 1; run <= runs; ++run) {
            // A link of its own for each round: bytes a closed player left in the shaper's queue
            // would otherwise hold the next round's bandwidth.
            LinkShaper anchorLink(files.port(), bench.shape);
            const QUrl anchorUrl(QStringLiteral("http://127.0.0.1:%1/lesson.ts").arg(anchorLink.port()));
            const PlayFigures client = bench.clientPlay(playSeconds);
            const PlayFigures anchor = bench.anchorPlay(anchorUrl, playSeconds);
            double clientFirst = -1;
            double anchorFirst = -1;
            // The target lies at 85 % of the lesson's listed duration, in milliseconds: 300 s ×
            // 850 = 255000 ms.
            const double clientSeek = bench.clientSeek(target, clientFirst);
            const double anchorSeek = bench.anchorSeek(anchorUrl, target, anchorFirst);
            say(QStringLiteral("%1 run %2: first picture client %3/%4 s anchor %5/%6 s; stalls client %7 (%8 s) anchor "
                               "%9 (%10 s); picture after seek client %11 s anchor %12 s")
                    .arg(label)
                    .arg(run)
                    .arg(client.firstPicture, 0, 'f', 2)
                    .arg(clientFirst, 0, 'f', 2)
                    .arg(anchor.firstPicture, 0, 'f', 2)
                    .arg(anchorFirst, 0, 'f', 2)
                    .arg(client.stalls)
                    .arg(client.stalledSeconds, 0, 'f', 1)
                    .arg(anchor.stalls)
                    .arg(anchor.stalledSeconds, 0, 'f', 1)
                    .arg(clientSeek, 0, 'f', 2)
                    .arg(anchorSeek, 0, 'f', 2));
            // Each round gives two start times, one from playing and one from the seek
            // measurement, so five runs yield up to ten values. A failed start is left out, as its
            // -1 would pull the median down.
            for (const double value : {client.firstPicture, clientFirst}) {
                if (value >= 0) {
                    firstClient.append(value);
                }
            }
            for (const double value : {anchor.firstPicture, anchorFirst}) {
                if (value >= 0) {
                    firstAnchor.append(value);
                }
            }
            stallsClient.append(client.stalls);
            stallsAnchor.append(anchor.stalls);
            stalledClient.append(client.stalledSeconds);
            stalledAnchor.append(anchor.stalledSeconds);
            if (clientSeek >= 0) {
                seekClient.append(clientSeek);
            }
            if (anchorSeek >= 0) {
                seekAnchor.append(anchorSeek);
            }
        }
        // A median of -1.00 here means that no start succeeded.
        say(QStringLiteral("%1 | first picture | client %2 s | anchor %3 s | ratio %4 (goal <= 1.0)")
                .arg(label)
                .arg(median(firstClient), 0, 'f', 2)
                .arg(median(firstAnchor), 0, 'f', 2)
                .arg(ratio(median(firstClient), median(firstAnchor))));
        // With an even number of runs the median can be a half: 2 and 3 stalls give 2.5.
        say(QStringLiteral("%1 | stalls in %2 s | client %3 | anchor %4 | ratio %5 (goal <= anchor)")
                .arg(label)
                .arg(playSeconds)
                .arg(median(stallsClient))
                .arg(median(stallsAnchor))
                .arg(ratio(median(stallsClient), median(stallsAnchor))));
        say(QStringLiteral("%1 | stalled seconds in %2 s | client %3 | anchor %4 | ratio %5 (goal <= anchor)")
                .arg(label)
                .arg(playSeconds)
                .arg(median(stalledClient), 0, 'f', 1)
                .arg(median(stalledAnchor), 0, 'f', 1)
                .arg(ratio(median(stalledClient), median(stalledAnchor))));
        say(QStringLiteral(
                "%1 | picture after a seek not read yet | client %2 s | anchor %3 s | ratio %4 (goal <= 1.0)")
                .arg(label)
                .arg(median(seekClient), 0, 'f', 2)
                .arg(median(seekAnchor), 0, 'f', 2)
                .arg(ratio(median(seekClient), median(seekAnchor))));
    }
    if (parser.isSet(QStringLiteral("outages"))) {
        // Four outages, each on a new page: 30 s lost, 30 s refused, then the same pair at 90 s.
        // They run one at a time because they share bench.link, which outage() restores before it
        // returns.
        for (const int seconds : {30, 90}) {
            for (const bool refused : {false, true}) {
                bench.outage(refused, seconds);
            }
        }
    }
    bench.container.reset();
    return 0;
}
