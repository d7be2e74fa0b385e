/*
 * Decides from the engine's signals and state whether opened media really shows a picture, and
 * reopens it through the page's callbacks when it does not. There are two separate paths:
 * _ensureFirstFrame polls after an opening and does one slow-start reopen, while
 * _handleEngineError reacts to an engine message and may hand over to _retryOpenMedia. The error
 * path retries only after mediaServed has set the address and flags. Coroutines that go on using
 * the engine after a wait keep it in a local shared pointer and check a QPointer, since this
 * object can be destroyed meanwhile.
 */
#include "FirstFrameWatch.h"

#include "PlayerLogging.h"
#include "errors/Errors.h"

#include <QCoroTimer>
#include <QDebug>
#include <QPointer>

namespace lms {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFrameAlive{200};
constexpr milliseconds kPlaybackAlive{400};

void logEntry(const QString &entry)
{
    qCInfo(lcPlayer).noquote() << entry;
}

QString playbackErrorText(const QString &detail)
{
    return QStringLiteral("خطا در پخش ویدیو: ") + detail;
}

} // namespace

FirstFrameWatch::FirstFrameWatch(std::shared_ptr<PlaybackEngine> engine, PlayerPageOptions options, Page page,
                                 QObject *parent)
    : QObject(parent), m_engine(std::move(engine)), m_options(std::move(options)), m_page(std::move(page))
{
}

// Each newly served address earns a fresh retry and forgets the previous start; setResumeTarget
// has to be called after this, or its value is lost.
void FirstFrameWatch::mediaServed(const QUrl &url)
{
    m_openedUrl = url;
    m_serving = true;
    m_retriedOpen = false;
    m_resumeTarget = 0;
}

bool FirstFrameWatch::hasVisibleVideo() const
{
    return m_engine->videoWidth() >= 1 && m_engine->videoHeight() >= 1;
}

// Needs no picture size, so media that has advanced past 400 ms counts as alive even before its
// dimensions are known.
bool FirstFrameWatch::playbackIsAlive() const
{
    return m_engine->playing() || m_engine->buffering() || m_engine->position() > kPlaybackAlive;
}

// Polls until the engine reports a frame, or has a size and shows progress, or the time runs out.
// A poll that finds this object destroyed answers false.
QCoro::Task<bool> FirstFrameWatch::_waitForUsableFrame(milliseconds limit)
{
    QPointer<FirstFrameWatch> self(this);
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    const PlayerPageOptions options = m_options;
    // Shared with the slot, so the flag stays valid whichever of the two ends first; it starts
    // from the engine's state in case the frame came before the connection.
    auto reported = std::make_shared<bool>(engine->firstFrameRendered());
    const QMetaObject::Connection connection
        = connect(engine.get(), &PlaybackEngine::firstFrameReady, engine.get(), [reported] { *reported = true; });
    milliseconds deadline = options.steadyNow() + limit;
    int extensions = 0;
    std::optional<bool> answer;
    while (options.steadyNow() < deadline) {
        if (self.isNull()) {
            answer = false;
            break;
        }
        if (*reported) {
            answer = true;
            break;
        }
        const bool sized = engine->videoWidth() > 0 && engine->videoHeight() > 0;
        if (sized && (engine->playing() || engine->buffering() || engine->position() > kFrameAlive)) {
            answer = true;
            break;
        }
        // Reached only while no size is known, as a sized engine that buffers was accepted above.
        // The new deadline counts from now: an extension of 5 s granted at 12 s makes it 17 s.
        if (engine->buffering() && extensions < options.maxBufferingExtensions) {
            deadline = options.steadyNow() + options.bufferingExtension;
            ++extensions;
        }
        co_await QCoro::sleepFor(options.framePoll);
    }
    QObject::disconnect(connection);
    if (answer) {
        const bool settled = *answer;
        co_return settled;
    }
    // Time ran out, but the last sleep may have brought a frame or progress, so the evidence is
    // judged once more.
    if (*reported) {
        co_return true;
    }
    if (!(engine->videoWidth() >= 1 && engine->videoHeight() >= 1)) {
        co_return false;
    }
    if (engine->playing() || engine->buffering()) {
        co_return true;
    }
    co_return engine->position() > kFrameAlive;
}

QCoro::Task<void> FirstFrameWatch::_ensureFirstFrame(QUrl url, qint64 seconds, std::function<bool()> stillWatching)
{
    QPointer<FirstFrameWatch> self(this);
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    // A watch-dog of an earlier lesson never touches the player of the next one.
    const auto watching = [&self, &stillWatching] { return !self.isNull() && stillWatching(); };
    const bool ready = co_await _waitForUsableFrame(m_options.firstFrameLimit);
    if (ready) {
        logEntry(QStringLiteral("first video frame ready hw=true w=%1 h=%2")
                     .arg(engine->videoWidth())
                     .arg(engine->videoHeight()));
        co_return;
    }
    logEntry(QStringLiteral("first frame not confirmed w=%1 playing=%2 buffering=%3")
                 .arg(engine->videoWidth())
                 .arg(boolText(engine->playing()))
                 .arg(boolText(engine->buffering())));
    if (!watching()) {
        co_return;
    }
    // Playback may be running although no frame was confirmed, and a reopen would interrupt it.
    if (hasVisibleVideo() || playbackIsAlive()) {
        logEntry(QStringLiteral("keeping hardware render (playback already alive)"));
        co_return;
    }
    logEntry(QStringLiteral("slow start — reopening on hardware (software decode disabled)"));
    try {
        co_await m_page.heartbeat();
        if (!watching()) {
            co_return;
        }
        // A failed stop must not prevent the reopen.
        try {
            co_await engine->stop();
        } catch (...) {
        }
        co_await QCoro::sleepFor(m_options.hardwareReopenPause);
        if (!watching()) {
            co_return;
        }
        co_await m_page.openAt(url, seconds);
        if (!watching()) {
            co_return;
        }
        const bool reopened = co_await _waitForUsableFrame(m_options.reopenFrameLimit);
        if (self.isNull()) {
            co_return;
        }
        if (reopened || hasVisibleVideo() || playbackIsAlive()) {
            logEntry(QStringLiteral("first video frame rendered after hardware reopen"));
            co_return;
        }
    } catch (...) {
        // A failure falls through to the final check, which shows the error only if the lesson is
        // still watched and nothing plays.
        logEntry(QStringLiteral("hardware reopen failed: ") + describeException(std::current_exception()));
    }
    if (watching() && !hasVisibleVideo() && !playbackIsAlive()) {
        m_page.showError(QStringLiteral("ویدیو باز شد ولی تصویر نیامد. اتصال یا فایل جلسه را بررسی کنید."));
    }
}

QCoro::Task<void> FirstFrameWatch::_handleEngineError(QString text)
{
    qDebug().noquote() << QStringLiteral("lms_player error: ") + text;
    logEntry(QStringLiteral("player error: ") + text);
    if (text.trimmed().isEmpty()) {
        co_return;
    }
    if (text.contains(QStringLiteral("Failed to open")) && !m_retriedOpen && m_openedUrl) {
        // Set before the wait, so a second failure during the retry goes to the page as an error.
        m_retriedOpen = true;
        co_await _retryOpenMedia();
        co_return;
    }
    m_page.showError(playbackErrorText(text));
}

QCoro::Task<void> FirstFrameWatch::_retryOpenMedia()
{
    QPointer<FirstFrameWatch> self(this);
    if (!m_openedUrl || !m_serving) {
        m_page.showError(playbackErrorText(QStringLiteral("Failed to open media.")));
        co_return;
    }
    // Copied, because a new lesson may replace the member during the waits.
    const QUrl url = *m_openedUrl;
    const std::shared_ptr<PlaybackEngine> engine = m_engine;
    qDebug().noquote() << QStringLiteral("lms_player retrying media open ")
            + url.adjusted(QUrl::RemoveQuery).toString();
    try {
        co_await m_page.heartbeat();
        co_await QCoro::sleepFor(m_options.retryOpenPause);
        if (self.isNull()) {
            co_return;
        }
        try {
            co_await engine->stop();
        } catch (...) {
        }
        if (self.isNull()) {
            co_return;
        }
        // The target is read after the waits, so a position set meanwhile is the one used.
        co_await m_page.openAt(url, m_resumeTarget);
        if (self.isNull()) {
            co_return;
        }
        m_page.clearError();
    } catch (...) {
        const QString error = describeException(std::current_exception());
        qDebug().noquote() << QStringLiteral("lms_player retry open failed: ") + error;
        if (!self.isNull()) {
            m_page.showError(playbackErrorText(error));
        }
    }
}

} // namespace lms
