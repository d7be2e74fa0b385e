#include "ClientAgainstServer.h"
#include "LinkShaper.h"
#include "MpvEngine.h"
#include "PlayerServer.h"
#include "SecurePlayerPageModel.h"
#include "SpinWait.h"
#include "StreamProxyServer.h"
#include "async/BlockingWait.h"
#include "repository/LmsRepository.h"
#include "startup/SessionActivity.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <memory>

using namespace lms;
using lms::test::LinkShaper;
using lms::test::spinFor;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

bool spinUntil(const std::function<bool()> &done, milliseconds limit = milliseconds{30'000})
{
    return lms::test::spinUntil(done, limit);
}

// The page's server calls, made by the real repository, with each heartbeat's figures and
// whether the server took it.
class RecordingPlayerServer : public PlayerServer {
public:
    using PlayerServer::PlayerServer;

    QCoro::Task<PlaybackSession> startPlayback(qint64 lessonId, bool prefetch) override
    {
        PlaybackSession session = co_await PlayerServer::startPlayback(lessonId, prefetch);
        if (!prefetch) {
            started.append(session.sessionToken);
        }
        co_return session;
    }

    QCoro::Task<void> heartbeat(QString sessionToken, qint64 positionSeconds, qint64 playedSeconds,
                                bool isPlaying) override
    {
        const qsizetype index = beats.size();
        beats.append({sessionToken, positionSeconds, playedSeconds, isPlaying, false, clock.elapsed()});
        co_await PlayerServer::heartbeat(std::move(sessionToken), positionSeconds, playedSeconds, isPlaying);
        beats[index].taken = true;
    }

    QCoro::Task<void> endPlayback(QString sessionToken) override
    {
        ++endCalls[sessionToken];
        co_await PlayerServer::endPlayback(std::move(sessionToken));
    }

    struct Beat {
        QString token;
        qint64 position;
        qint64 played;
        bool playing;
        bool taken;
        qint64 atMs;
    };

    // Played seconds the server took for the session.
    qint64 playedTaken(const QString &token) const
    {
        qint64 sum = 0;
        for (const Beat &beat : beats) {
            sum += beat.token == token && beat.taken ? beat.played : 0;
        }
        return sum;
    }

    QElapsedTimer clock = [] {
        QElapsedTimer now;
        now.start();
        return now;
    }();
    QList<Beat> beats;
    QStringList started;
    QHash<QString, int> endCalls;
};

enum class Outage { Lost, Refused };

const char *outageName(Outage outage)
{
    return outage == Outage::Lost ? "lost" : "refused";
}

} // namespace

// The client reaches the embedded server only through a shaped link; the server writes the media
// URL with the host the request came to, so the lesson's bytes cross the link as well.
class PlayerLinkE2eTest : public lms::test::ClientAgainstServer {
protected:
    ApiClientOptions clientOptions() const override
    {
        if (!shaper) {
            shaper = std::make_unique<LinkShaper>(lms::test::portOf(server->origin()));
        }
        ApiClientOptions options = ClientAgainstServer::clientOptions();
        options.baseUrl = QUrl(shaper->origin());
        return options;
    }

    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        clientOptions(); // the link, before the client's first request
        ASSERT_TRUE(shaper && shaper->started());
        signIn();
        SessionActivity::resetForTesting([] { return QDateTime::currentMSecsSinceEpoch(); });
        course = blockingWait(container->repository().courseDetailCached(1)).item;
        // The five-minute lesson: long enough to be read in several ranges.
        for (const Lesson &lesson : course.flatLessons()) {
            if (lesson.isPlayable() && lesson.durationSeconds >= 300) {
                longLesson = lesson;
            }
        }
        ASSERT_GT(longLesson.id, 0);
        StreamProxyOptions proxyOptions;
        proxyOptions.ssl = ClientAgainstServer::clientOptions().ssl.value();
        proxyOptions.stallNotice = milliseconds{1'500};
        proxyOptions.outagePause = [](int failures) { return milliseconds{std::min(200 * failures, 1'000)}; };
        calls = std::make_shared<RecordingPlayerServer>(container->repository(), container->apiClient(), proxyOptions);
    }

    void TearDown() override
    {
        if (shaper) {
            shaper->restore();
        }
        page.reset();
        spinFor(milliseconds{100});
        ClientAgainstServer::TearDown();
        shaper.reset();
    }

    SecurePlayerPageModel &openPage(PlayerPageOptions options)
    {
        PlayerPageInputs inputs;
        inputs.course = course;
        inputs.lesson = longLesson;
        inputs.seekSeconds = 0;
        page = std::make_unique<SecurePlayerPageModel>(
            calls, inputs,
            [] {
                MpvEngineOptions engine;
                engine.videoOutput = QStringLiteral("null");
                engine.audioOutput = QStringLiteral("null");
                return std::make_unique<MpvEngine>(engine);
            },
            std::move(options));
        page->start();
        return *page;
    }

    static PlayerPageOptions pageOptions()
    {
        PlayerPageOptions options;
        options.heartbeatInterval = milliseconds{1'000};
        options.prefetchDelay = seconds{600};
        return options;
    }

    qint64 positionSeconds() const { return page->positionMs() / 1000; }

    void startOutage(Outage outage)
    {
        if (outage == Outage::Lost) {
            shaper->lose();
        } else {
            shaper->refuse();
        }
    }

    mutable std::unique_ptr<LinkShaper> shaper;
    Course course;
    Lesson longLesson;
    std::shared_ptr<RecordingPlayerServer> calls;
    std::unique_ptr<SecurePlayerPageModel> page;
};

// On a link several times faster than the lesson, every range the engine reads on into is in
// the proxy's cache already: fetched while the engine read the one before.
TEST_F(PlayerLinkE2eTest, TheProxyFetchesTheNextRangeBeforeTheEngineAsksForIt)
{
    shaper->setShape({8'000, 20});
    openPage(pageOptions());
    ASSERT_TRUE(spinUntil([this] { return !page->loading() && page->playing(); }, seconds{60}));
    ASSERT_EQ(page->errorText(), QString());
    // Four times the speed: the engine reaches the next ranges within seconds.
    page->setPlaybackRate(4.0);
    QList<StreamProxyServer::RangeEvent> engineReads;
    const auto sequentialReads = [&] {
        engineReads = page->proxy()->engineLog();
        QList<StreamProxyServer::RangeEvent> onward;
        for (qsizetype i = 1; i < engineReads.size(); ++i) {
            if (engineReads[i].first == engineReads[i - 1].last + 1) {
                onward.append(engineReads[i]);
            }
        }
        return onward;
    };
    ASSERT_TRUE(spinUntil([&] { return sequentialReads().size() >= 2; }, seconds{90}))
        << engineReads.size() << " engine reads";
    const QList<StreamProxyServer::RangeEvent> upstream = page->proxy()->upstreamLog();
    for (const StreamProxyServer::RangeEvent &read : sequentialReads()) {
        EXPECT_TRUE(read.flag) << "range " << read.first << " waited for the media host";
        const auto ahead = std::find_if(upstream.cbegin(), upstream.cend(), [&](const auto &fetch) {
            return fetch.flag && fetch.first == read.first && fetch.last == read.last;
        });
        ASSERT_NE(ahead, upstream.cend()) << "range " << read.first << " was not read ahead";
        EXPECT_LT(ahead->atMs + 1'000, read.atMs) << "read ahead well before the engine asked";
    }
    EXPECT_EQ(page->errorText(), QString());
}

// A far seek leaves the read-ahead of the old place unfinished: it is cancelled, not read on.
TEST_F(PlayerLinkE2eTest, AFarSeekCancelsTheReadAheadItNoLongerNeeds)
{
    // Slow enough that the read-ahead of the second range is still running at the seek.
    shaper->setShape({1'200, 20});
    openPage(pageOptions());
    ASSERT_TRUE(spinUntil([this] { return !page->loading() && page->playing(); }, seconds{60}));
    const auto readAheads = [this] {
        QList<StreamProxyServer::RangeEvent> found;
        for (const auto &fetch : page->proxy()->upstreamLog()) {
            if (fetch.flag) {
                found.append(fetch);
            }
        }
        return found;
    };
    ASSERT_TRUE(spinUntil([&] { return !readAheads().isEmpty(); }, seconds{60}));
    const StreamProxyServer::RangeEvent pending = readAheads().constFirst();
    page->seekTo(250'000);
    ASSERT_TRUE(spinUntil([this] { return !page->seeking() && page->positionMs() >= 249'000; }, seconds{60}));
    spinFor(seconds{3});
    // The old read-ahead is not in the cache: it was dropped when the engine went elsewhere.
    const QString key = QString::number(pending.first) + QLatin1Char('-') + QString::number(pending.last);
    EXPECT_FALSE(page->proxy()->cacheOrder().contains(key));
    EXPECT_EQ(page->errorText(), QString());
}

class PlayerOutageE2eTest : public PlayerLinkE2eTest, public ::testing::WithParamInterface<Outage> { };

// A 20 s drop of either kind in the middle of a lesson on a link a little faster than the
// lesson: the quiet sentence shows, the lesson goes on by itself from where it stood, the
// server's heartbeats move on, and no played second is counted twice or lost.
TEST_P(PlayerOutageE2eTest, ALessonWaitsForADroppedLinkAndPlaysOnByItself)
{
    const Outage outage = GetParam();
    shaper->setShape({600, 20});
    openPage(pageOptions());
    ASSERT_TRUE(spinUntil([this] { return !page->loading() && page->playing(); }, seconds{60}));
    const QString token = page->sessions().sessionToken().value_or(QString());
    QElapsedTimer playing;
    playing.start();
    ASSERT_TRUE(spinUntil([this] { return positionSeconds() >= 8; }, seconds{40}));

    bool sentenceShown = false;
    bool errorShown = false;
    const auto watchChange = [&] {
        sentenceShown = sentenceShown || page->waitingForLink();
        errorShown = errorShown || page->hasError();
    };
    const QMetaObject::Connection watch
        = QObject::connect(page.get(), &SecurePlayerPageModel::waitingForLinkChanged, watchChange);
    const QMetaObject::Connection watchStatus
        = QObject::connect(page.get(), &SecurePlayerPageModel::statusChanged, watchChange);
    startOutage(outage);
    spinFor(seconds{20});
    EXPECT_TRUE(sentenceShown) << outageName(outage);
    const qint64 stood = positionSeconds();
    const qint64 outageEndMs = calls->clock.elapsed();
    shaper->restore();

    // Plays on by itself, from where it stood.
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(spinUntil([&] { return positionSeconds() >= stood + 1 && !page->waitingForLink(); }, seconds{30}))
        << outageName(outage) << " stood at " << stood << " now " << positionSeconds();
    EXPECT_LE(back.elapsed(), 6'000) << "moving again " << back.elapsed() << " ms after the link came back";
    EXPECT_GE(positionSeconds(), stood - 2);

    // The server hears the position move on.
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const auto &beat : std::as_const(calls->beats)) {
                if (beat.token == token && beat.taken && beat.atMs > outageEndMs && beat.position >= stood + 3) {
                    return true;
                }
            }
            return false;
        },
        seconds{30}));
    QObject::disconnect(watch);
    QObject::disconnect(watchStatus);
    EXPECT_FALSE(errorShown);
    EXPECT_EQ(page->errorText(), QString());
    EXPECT_EQ(page->sessions().sessionToken().value_or(QString()), token) << "the same session plays on";

    // Played seconds: wall time while the lesson played (a rebuffer on this slow link counts, as
    // it always has), but not the time the picture stood still for the dropped link, and no
    // missed heartbeat's seconds counted twice or dropped.
    spinFor(milliseconds{1'500});
    const qint64 position = positionSeconds();
    const qint64 played = calls->playedTaken(token);
    const qint64 wall = playing.elapsed() / 1000;
    EXPECT_LE(played, wall - 15) << "played " << played << " in " << wall << " s with a 20 s drop";
    EXPECT_GE(played, position - 5) << "played " << played << " position " << position;

    page->leave();
    ASSERT_TRUE(spinUntil([this] { return page->canPop(); }));
    EXPECT_EQ(calls->endCalls.value(token), 1);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, PlayerOutageE2eTest, ::testing::Values(Outage::Lost, Outage::Refused),
                         [](const ::testing::TestParamInfo<Outage> &param) {
                             return std::string(outageName(param.param));
                         });

// A link that stays down longer than the page waits ends in the error with its retry action; the
// retry opens the lesson again where it stood, in a new session.
TEST_F(PlayerLinkE2eTest, ALinkDownPastTheLimitShowsTheErrorAndTheRetryPlaysOn)
{
    shaper->setShape({600, 20});
    PlayerPageOptions options = pageOptions();
    options.linkLossLimit = seconds{8};
    openPage(options);
    ASSERT_TRUE(spinUntil([this] { return !page->loading() && page->playing(); }, seconds{60}));
    const QString first = page->sessions().sessionToken().value_or(QString());
    ASSERT_TRUE(spinUntil([this] { return positionSeconds() >= 6; }, seconds{40}));

    shaper->refuse();
    ASSERT_TRUE(spinUntil([this] { return page->waitingForLink(); }, seconds{20}));
    ASSERT_TRUE(spinUntil([this] { return page->hasError(); }, seconds{20}));
    EXPECT_EQ(page->errorText(), SecurePlayerPageModel::linkLostText());
    EXPECT_TRUE(page->errorRetryable());
    EXPECT_FALSE(page->waitingForLink());
    const qint64 stood = positionSeconds();
    // Nothing waits on the link any more: the proxy of the lesson was stopped.
    EXPECT_EQ(page->proxy(), nullptr);

    // The link comes back faster than it went: how quickly a marginal link refills is not this
    // case's concern, and on a loaded machine it would decide the outcome.
    shaper->setShape({4'000, 20});
    shaper->restore();
    std::optional<qint64> lowest;
    QObject::connect(page.get(), &SecurePlayerPageModel::positionChanged, [&] {
        if (!page->loading() && page->positionMs() > 0) {
            lowest = std::min(lowest.value_or(page->positionMs()), page->positionMs());
        }
    });
    page->retryLesson();
    EXPECT_FALSE(page->hasError());
    ASSERT_TRUE(spinUntil([this] { return !page->loading() && page->playing(); }, seconds{60}));
    EXPECT_EQ(page->errorText(), QString());
    const QString second = page->sessions().sessionToken().value_or(QString());
    EXPECT_NE(second, first);
    ASSERT_TRUE(spinUntil([&] { return positionSeconds() >= stood + 2; }, seconds{30}));
    EXPECT_LE(positionSeconds(), stood + 10);
    ASSERT_TRUE(lowest.has_value());
    EXPECT_GE(*lowest, (stood - 3) * 1000) << "opened where it stood, not at the start of the lesson";
}

// The server ended the session while the link was down (as an expired one is): the page opens a
// new one by itself and plays on from the same place, without a question or an error.
TEST_F(PlayerLinkE2eTest, ASessionThatEndedDuringTheDropIsReplacedWithoutAsking)
{
    shaper->setShape({600, 20});
    openPage(pageOptions());
    ASSERT_TRUE(spinUntil([this] { return !page->loading() && page->playing(); }, seconds{60}));
    const QString first = page->sessions().sessionToken().value_or(QString());
    ASSERT_TRUE(spinUntil([this] { return positionSeconds() >= 6; }, seconds{40}));
    bool asked = false;
    QObject::connect(page.get(), &SecurePlayerPageModel::resumeQuestionRequested, [&asked] { asked = true; });

    shaper->refuse();
    ASSERT_TRUE(spinUntil([this] { return page->waitingForLink(); }, seconds{20}));
    const qint64 stood = positionSeconds();
    // The session ends on the server meanwhile; the page hears of it only once the link is back.
    std::optional<qint64> lowest;
    QObject::connect(page.get(), &SecurePlayerPageModel::positionChanged, [&] {
        const std::optional<QString> now = page->sessions().sessionToken();
        if (now && *now != first && page->positionMs() > 0) {
            lowest = std::min(lowest.value_or(page->positionMs()), page->positionMs());
        }
    });
    shaper->restore();
    blockingWait(container->repository().endPlayback(first));

    ASSERT_TRUE(spinUntil(
        [&] {
            const std::optional<QString> now = page->sessions().sessionToken();
            return now && *now != first && page->playing() && positionSeconds() >= stood + 2;
        },
        seconds{60}))
        << positionSeconds();
    EXPECT_FALSE(asked);
    ASSERT_TRUE(lowest.has_value());
    EXPECT_GE(*lowest, (stood - 3) * 1000) << "the new session's media started where it stood, not at 0";
    EXPECT_EQ(page->errorText(), QString());
    EXPECT_GE(positionSeconds(), stood - 2);
    EXPECT_LE(positionSeconds(), stood + 15);
}
