#include "MpvEngine.h"

#include "EngineError.h"
#include "MpvCore.h"
#include "PlayerLogging.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <mpv/client.h>
#include <utility>

namespace lms {

namespace {

// Reply ids of the observed properties; requests count upwards from MpvEngine::m_lastReplyId.
enum Observed : std::uint64_t {
    kPause = 1,
    kIdleActive,
    kPausedForCache,
    kTimePos,
    kDuration,
    kCacheTime,
    kSpeed,
    kWidth,
    kHeight,
    kEofReached,
};

// Decoding on the graphics card keeps 1080p frames out of the process's memory and off the
// processor. The students' systems have it (mpv falls back to software when it fails); elsewhere
// probing for decoders that are not there costs every open about 90 ms, so it is off.
#if defined(Q_OS_MACOS)
constexpr const char *kHardwareDecoding = "videotoolbox";
#elif defined(Q_OS_WIN)
constexpr const char *kHardwareDecoding = "auto-safe";
#else
constexpr const char *kHardwareDecoding = "no";
#endif

// Error lines kept for the text of a failed load.
constexpr qsizetype kKeptErrorLines = 8;

QString mpvError(int code)
{
    return QString::fromUtf8(mpv().error_string(code));
}

// The proxy URL carries its access token in the query: texts that may reach the screen or the
// log keep the address and drop the query.
QString withoutUrlQueries(const QString &text)
{
    static const QRegularExpression query(
        QStringLiteral(R"((\b[a-zA-Z][a-zA-Z0-9+.-]*://[^\s?#]+)[?#]\S*?(\.?)(?=\s|$))"));
    QString result = text;
    result.replace(query, QStringLiteral("\\1\\2"));
    return result;
}

std::chrono::milliseconds toMilliseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0) {
        return std::chrono::milliseconds{0};
    }
    return std::chrono::milliseconds{std::llround(seconds * 1000.0)};
}

} // namespace

// What the engine needs of one mpv event, copied out before anything can call mpv again (a task
// resumed while handling it may run a nested event loop that drains the next events).
struct MpvEngine::EventCopy {
    mpv_event_id id = MPV_EVENT_NONE;
    int error = 0;
    std::uint64_t reply = 0;
    // Property changes.
    mpv_format format = MPV_FORMAT_NONE;
    double number = 0;
    std::int64_t integer = 0;
    bool flag = false;
    // End of a media.
    int endReason = 0;
    int endError = 0;
    // Log lines.
    QString logLevel;
    QString logPrefix;
    QString logText;

    static EventCopy from(const mpv_event &event)
    {
        EventCopy copy;
        copy.id = event.event_id;
        copy.error = event.error;
        copy.reply = event.reply_userdata;
        if (event.event_id == MPV_EVENT_PROPERTY_CHANGE) {
            const auto *property = static_cast<const mpv_event_property *>(event.data);
            copy.format = property->format;
            if (property->format == MPV_FORMAT_DOUBLE) {
                copy.number = *static_cast<const double *>(property->data);
            } else if (property->format == MPV_FORMAT_INT64) {
                copy.integer = *static_cast<const std::int64_t *>(property->data);
            } else if (property->format == MPV_FORMAT_FLAG) {
                copy.flag = *static_cast<const int *>(property->data) != 0;
            }
        } else if (event.event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<const mpv_event_end_file *>(event.data);
            copy.endReason = static_cast<int>(end->reason);
            copy.endError = end->error;
        } else if (event.event_id == MPV_EVENT_LOG_MESSAGE) {
            const auto *message = static_cast<const mpv_event_log_message *>(event.data);
            copy.logLevel = QString::fromUtf8(message->level);
            copy.logPrefix = QString::fromUtf8(message->prefix);
            copy.logText = QString::fromUtf8(message->text).trimmed();
        }
        return copy;
    }
};

MpvEngine::MpvEngine(MpvEngineOptions options, QObject *parent) : PlaybackEngine(parent), m_options(std::move(options))
{
    // libmpv refuses to start unless numbers are parsed the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv().create();
    if (handle == nullptr) {
        throw EngineError(QStringLiteral("mpv could not be created"));
    }
    m_core = std::make_shared<MpvCore>(handle);
    m_rendersToView = m_options.videoOutput == QLatin1String("libmpv");

    struct Option {
        const char *name;
        QByteArray value;
        bool required;
    };
    const std::vector<Option> creation{
        // Nothing of the user's mpv set-up (config files, scripts, downloaders) is loaded.
        {"config", "no", true},
        {"load-scripts", "no", true},
        {"ytdl", "no", false},
        {"title", "Tarnik", true},
        {"msg-level", "all=error", true},
        {"terminal", "no", true},
        {"demuxer-max-bytes", "8388608", true},
        {"demuxer-max-back-bytes", "8388608", true},
        {"demuxer-lavf-o", "protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]", true},
        // The proxy holds a read open while the link is down; the page, not the engine, decides
        // when a lesson has waited too long (two minutes).
        {"network-timeout", "180", false},
        // Frames go to the page's video view: no window, no on-screen controller, no key bindings.
        {"vo", m_options.videoOutput.toUtf8(), true},
        {"force-window", "no", true},
        {"osc", "no", false},
        {"osd-level", "0", true},
        {"input-default-bindings", "no", true},
        {"input-vo-keyboard", "no", true},
        // At the end the media stays open at its last position, paused, and reports eof-reached.
        {"keep-open", "yes", true},
        {"idle", "yes", true},
        {"hwdec", kHardwareDecoding, false},
        // Each decoder thread holds frames of its own: mpv's default (one per core, up to 16) costs
        // tens of MiB of 1080p frames on a many-core machine; four decode 1080p far faster than real time.
        {"vd-lavc-threads", QByteArray::number(std::clamp(QThread::idealThreadCount(), 1, 4)), true},
    };
    std::vector<Option> all = creation;
    if (!m_options.audioOutput.isEmpty()) {
        all.push_back({"ao", m_options.audioOutput.toUtf8(), true});
    }
    for (const Option &option : all) {
        const int rc = mpv().set_option_string(handle, option.name, option.value.constData());
        if (rc < 0) {
            const QString text = QStringLiteral("mpv option %1: %2").arg(QLatin1String(option.name), mpvError(rc));
            if (option.required) {
                throw EngineError(text);
            }
            qCInfo(lcPlayer) << text;
        }
    }
    if (const int rc = mpv().initialize(handle); rc < 0) {
        throw EngineError(QStringLiteral("mpv could not start: %1").arg(mpvError(rc)));
    }
    mpv().request_log_messages(handle, "error");
    mpv().observe_property(handle, kPause, "pause", MPV_FORMAT_FLAG);
    mpv().observe_property(handle, kIdleActive, "idle-active", MPV_FORMAT_FLAG);
    mpv().observe_property(handle, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv().observe_property(handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv().observe_property(handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv().observe_property(handle, kCacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    mpv().observe_property(handle, kSpeed, "speed", MPV_FORMAT_DOUBLE);
    mpv().observe_property(handle, kWidth, "dwidth", MPV_FORMAT_INT64);
    mpv().observe_property(handle, kHeight, "dheight", MPV_FORMAT_INT64);
    mpv().observe_property(handle, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    // Called on mpv's threads: only queue the drain onto ours.
    mpv().set_wakeup_callback(
        handle,
        [](void *context) {
            QMetaObject::invokeMethod(static_cast<MpvEngine *>(context), &MpvEngine::drainEvents, Qt::QueuedConnection);
        },
        this);
}

MpvEngine::~MpvEngine()
{
    dispose();
}

void MpvEngine::requireCore(const char *operation) const
{
    if (!m_core) {
        throw EngineError(QStringLiteral("%1 after the engine was released").arg(QLatin1String(operation)));
    }
}

std::shared_ptr<MpvEngine::Waiter> MpvEngine::registerReply(std::uint64_t id)
{
    auto waiter = std::make_shared<Waiter>();
    m_replies.insert(id, waiter);
    return waiter;
}

std::shared_ptr<MpvEngine::Waiter> MpvEngine::setPropertyAsync(const QString &name, const QString &value)
{
    const QByteArray key = name.toUtf8();
    const QByteArray text = value.toUtf8();
    const char *data = text.constData();
    const std::uint64_t id = nextReplyId();
    auto waiter = registerReply(id);
    // mpv copies the value before the call returns.
    if (const int rc = mpv().set_property_async(m_core->handle(), id, key.constData(), MPV_FORMAT_STRING, &data);
        rc < 0) {
        m_replies.remove(id);
        throw EngineError(QStringLiteral("%1: %2").arg(name, mpvError(rc)));
    }
    return waiter;
}

std::shared_ptr<MpvEngine::Waiter> MpvEngine::setFlagAsync(const char *name, bool value)
{
    int flag = value ? 1 : 0;
    const std::uint64_t id = nextReplyId();
    auto waiter = registerReply(id);
    if (const int rc = mpv().set_property_async(m_core->handle(), id, name, MPV_FORMAT_FLAG, &flag); rc < 0) {
        m_replies.remove(id);
        throw EngineError(QStringLiteral("%1: %2").arg(QLatin1String(name), mpvError(rc)));
    }
    return waiter;
}

std::shared_ptr<MpvEngine::Waiter> MpvEngine::setDoubleAsync(const char *name, double value)
{
    const std::uint64_t id = nextReplyId();
    auto waiter = registerReply(id);
    if (const int rc = mpv().set_property_async(m_core->handle(), id, name, MPV_FORMAT_DOUBLE, &value); rc < 0) {
        m_replies.remove(id);
        throw EngineError(QStringLiteral("%1: %2").arg(QLatin1String(name), mpvError(rc)));
    }
    return waiter;
}

std::shared_ptr<MpvEngine::Waiter> MpvEngine::commandAsync(const std::vector<QByteArray> &args)
{
    std::vector<const char *> argv;
    argv.reserve(args.size() + 1);
    for (const QByteArray &arg : args) {
        argv.push_back(arg.constData());
    }
    argv.push_back(nullptr);
    const std::uint64_t id = nextReplyId();
    auto waiter = registerReply(id);
    if (const int rc = mpv().command_async(m_core->handle(), id, argv.data()); rc < 0) {
        m_replies.remove(id);
        throw EngineError(QStringLiteral("%1: %2").arg(QString::fromUtf8(args.front()), mpvError(rc)));
    }
    return waiter;
}

void MpvEngine::throwIfFailed(const Outcome &outcome, const QString &what)
{
    if (outcome.released) {
        throw EngineError(QStringLiteral("%1: the engine was released").arg(what));
    }
    if (outcome.error < 0) {
        throw EngineError(QStringLiteral("%1: %2").arg(what, mpvError(outcome.error)));
    }
    if (!outcome.detail.isEmpty()) {
        throw EngineError(QStringLiteral("%1: %2").arg(what, outcome.detail));
    }
}

// GCC 12 mishandles temporaries with destructors inside a co_await expression: every awaited
// object below is a named local.
QCoro::Task<void> MpvEngine::setProperty(QString name, QString value)
{
    requireCore("setProperty");
    auto waiter = setPropertyAsync(name, value);
    Wait wait{std::move(waiter)};
    const Outcome outcome = co_await wait;
    throwIfFailed(outcome, name);
}

QCoro::Task<void> MpvEngine::open(QUrl url, bool play)
{
    requireCore("open");
    if (m_rendersToView && !m_viewAttached) {
        // mpv's video output needs the view's render context when the media starts; a view that
        // is not drawn yet gets a moment, then the media opens regardless (sound only).
        QPointer<MpvEngine> self(this);
        const QDeadlineTimer deadline(m_options.renderWait);
        while (self && self->m_core && !self->m_viewAttached && !deadline.hasExpired()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds{20});
        }
        if (!self || !self->m_core) {
            throw EngineError(QStringLiteral("open: the engine was released"));
        }
    }
    ++m_openGeneration;
    m_firstFrameRendered = false;
    // Error lines of earlier media must not explain a failure of this one.
    m_errorLines.clear();
    auto paused = setFlagAsync("pause", !play);
    Wait pauseSet{std::move(paused)};
    const Outcome pauseOutcome = co_await pauseSet;
    throwIfFailed(pauseOutcome, QStringLiteral("pause"));
    // Not released, so `this` is alive: released waiters are the only ones resumed after a dispose.
    requireCore("open");
    const QByteArray target
        = url.isLocalFile() ? url.toLocalFile().toUtf8() : url.toString(QUrl::FullyEncoded).toUtf8();
    auto loaded = commandAsync({QByteArrayLiteral("loadfile"), target, QByteArrayLiteral("replace")});
    Wait wait{std::move(loaded)};
    const Outcome outcome = co_await wait;
    throwIfFailed(outcome, QStringLiteral("loadfile"));
}

QCoro::Task<void> MpvEngine::play()
{
    requireCore("play");
    auto waiter = setFlagAsync("pause", false);
    Wait wait{std::move(waiter)};
    const Outcome outcome = co_await wait;
    throwIfFailed(outcome, QStringLiteral("play"));
}

QCoro::Task<void> MpvEngine::pause()
{
    requireCore("pause");
    auto waiter = setFlagAsync("pause", true);
    Wait wait{std::move(waiter)};
    const Outcome outcome = co_await wait;
    throwIfFailed(outcome, QStringLiteral("pause"));
}

QCoro::Task<void> MpvEngine::stop()
{
    requireCore("stop");
    auto waiter = commandAsync({QByteArrayLiteral("stop")});
    Wait wait{std::move(waiter)};
    const Outcome outcome = co_await wait;
    throwIfFailed(outcome, QStringLiteral("stop"));
}

QCoro::Task<void> MpvEngine::seek(std::chrono::milliseconds position)
{
    requireCore("seek");
    // Registered before the command, so that a restart reported with or before the reply counts.
    auto restarted = std::make_shared<Waiter>();
    m_restartWaiters.push_back(restarted);
    const double seconds = static_cast<double>(std::max<qint64>(0, position.count())) / 1000.0;
    std::shared_ptr<Waiter> reply;
    try {
        reply = commandAsync(
            {QByteArrayLiteral("seek"), QByteArray::number(seconds, 'f', 3), QByteArrayLiteral("absolute")});
    } catch (...) {
        std::erase(m_restartWaiters, restarted);
        throw;
    }
    Wait replied{reply};
    const Outcome accepted = co_await replied;
    if (accepted.released) {
        throw EngineError(QStringLiteral("seek: the engine was released"));
    }
    if (accepted.error < 0) {
        std::erase(m_restartWaiters, restarted);
        throw EngineError(QStringLiteral("seek: %1").arg(mpvError(accepted.error)));
    }
    Wait restart{restarted};
    const Outcome done = co_await restart;
    if (done.released) {
        throw EngineError(QStringLiteral("seek: the engine was released"));
    }
    if (!done.detail.isEmpty()) {
        throw EngineError(QStringLiteral("seek: %1").arg(done.detail));
    }
}

QCoro::Task<void> MpvEngine::setRate(double rate)
{
    requireCore("setRate");
    auto waiter = setDoubleAsync("speed", rate);
    Wait wait{std::move(waiter)};
    const Outcome outcome = co_await wait;
    throwIfFailed(outcome, QStringLiteral("speed"));
}

void MpvEngine::dispose()
{
    if (!m_core) {
        return;
    }
    std::shared_ptr<MpvCore> core = std::move(m_core);
    m_core.reset();
    mpv().set_wakeup_callback(core->handle(), nullptr, nullptr);
    // A view may hold the handle a moment longer (until its render context is freed): the media
    // stops now all the same.
    const char *stopCommand[] = {"stop", nullptr};
    mpv().command_async(core->handle(), 0, stopCommand);
    QPointer<MpvEngine> self(this);
    emit released();
    if (self) {
        releaseAllWaiters();
    }
}

void MpvEngine::releaseAllWaiters()
{
    std::vector<std::shared_ptr<Waiter>> waiters;
    for (const auto &waiter : std::as_const(m_replies)) {
        waiters.push_back(waiter);
    }
    m_replies.clear();
    waiters.insert(waiters.end(), m_restartWaiters.begin(), m_restartWaiters.end());
    m_restartWaiters.clear();
    waiters.insert(waiters.end(), m_landedSeeks.begin(), m_landedSeeks.end());
    m_landedSeeks.clear();
    for (const auto &waiter : waiters) {
        // Each resumed task throws at once and never touches the engine again.
        finish(waiter, Outcome{0, true, {}});
    }
}

void MpvEngine::finish(const std::shared_ptr<Waiter> &waiter, Outcome outcome)
{
    if (waiter->done) {
        return;
    }
    waiter->outcome = std::move(outcome);
    waiter->done = true;
    if (waiter->handle) {
        std::exchange(waiter->handle, nullptr).resume();
    }
}

void MpvEngine::finishReply(std::uint64_t id, int error)
{
    const std::shared_ptr<Waiter> waiter = m_replies.take(id);
    if (waiter) {
        finish(waiter, Outcome{error, false, {}});
    }
}

void MpvEngine::resumeLandedSeeks()
{
    QPointer<MpvEngine> self(this);
    const std::vector<std::shared_ptr<Waiter>> landed = std::exchange(m_landedSeeks, {});
    for (const auto &waiter : landed) {
        finish(waiter, Outcome{0, !self || !m_core, {}});
    }
}

void MpvEngine::failRestartWaiters(const QString &why)
{
    QPointer<MpvEngine> self(this);
    resumeLandedSeeks();
    if (!self) {
        return;
    }
    const std::vector<std::shared_ptr<Waiter>> waiters = std::exchange(m_restartWaiters, {});
    for (const auto &waiter : waiters) {
        finish(waiter, Outcome{0, !self || !m_core, why});
    }
}

std::optional<QString> MpvEngine::propertyText(const QString &name) const
{
    if (!m_core) {
        return std::nullopt;
    }
    char *value = mpv().get_property_string(m_core->handle(), name.toUtf8().constData());
    if (value == nullptr) {
        return std::nullopt;
    }
    QString text = QString::fromUtf8(value);
    mpv().free(value);
    return text;
}

void MpvEngine::setViewAttached(bool attached)
{
    if (m_viewAttached == attached) {
        return;
    }
    m_viewAttached = attached;
    emit viewAttachedChanged(attached);
}

void MpvEngine::reportFrameRendered(quint64 generation)
{
    if (!m_core || generation != m_openGeneration || m_firstFrameRendered) {
        return;
    }
    m_firstFrameRendered = true;
    emit firstFrameReady();
}

void MpvEngine::drainEvents()
{
    QPointer<MpvEngine> self(this);
    while (self && m_core) {
        // The handle outlives this event even if a resumed task releases the engine.
        const std::shared_ptr<MpvCore> core = m_core;
        const mpv_event *event = mpv().wait_event(core->handle(), 0);
        if (event->event_id == MPV_EVENT_NONE) {
            resumeLandedSeeks();
            if (self) {
                reportPendingFailure();
            }
            return;
        }
        const EventCopy copy = EventCopy::from(*event);
        if (copy.id == MPV_EVENT_START_FILE && m_pendingFailure) {
            reportPendingFailure();
            if (!self) {
                return;
            }
        }
        switch (copy.id) {
        case MPV_EVENT_SET_PROPERTY_REPLY:
        case MPV_EVENT_COMMAND_REPLY:
            finishReply(copy.reply, copy.error);
            break;
        case MPV_EVENT_PROPERTY_CHANGE:
            handleProperty(copy);
            break;
        case MPV_EVENT_START_FILE:
            m_fileLoaded = false;
            m_loading = true;
            m_eofReached = false;
            m_completionReported = false;
            updatePlaying();
            if (self) {
                updateBuffering();
            }
            break;
        case MPV_EVENT_FILE_LOADED:
            m_fileLoaded = true;
            updatePlaying();
            break;
        case MPV_EVENT_PLAYBACK_RESTART: {
            m_loading = false;
            updateBuffering();
            if (!self) {
                return;
            }
            // Resumed once the queue is empty: mpv sends the new position after this event, and a
            // finished seek should see where it landed.
            m_landedSeeks.insert(m_landedSeeks.end(), m_restartWaiters.begin(), m_restartWaiters.end());
            m_restartWaiters.clear();
            break;
        }
        case MPV_EVENT_END_FILE:
            handleEndFile(copy);
            break;
        case MPV_EVENT_LOG_MESSAGE:
            if (copy.logLevel == QLatin1String("error") || copy.logLevel == QLatin1String("fatal")) {
                const QString line = withoutUrlQueries(copy.logText);
                qCWarning(lcPlayer).noquote() << "mpv" << copy.logPrefix << line;
                m_errorLines.append(line);
                if (m_errorLines.size() > kKeptErrorLines) {
                    m_errorLines.removeFirst();
                }
            }
            break;
        case MPV_EVENT_SHUTDOWN:
            // Only a "quit" from elsewhere ends the core early; treat it as a release.
            dispose();
            return;
        default:
            break;
        }
    }
}

void MpvEngine::handleProperty(const EventCopy &copy)
{
    const bool known = copy.format != MPV_FORMAT_NONE;
    switch (copy.reply) {
    case kPause:
        m_pause = known && copy.flag;
        updatePlaying();
        break;
    case kIdleActive:
        m_idle = !known || copy.flag;
        updatePlaying();
        break;
    case kPausedForCache:
        m_pausedForCache = known && copy.flag;
        updateBuffering();
        break;
    case kTimePos: {
        const auto position = known ? toMilliseconds(copy.number) : std::chrono::milliseconds{0};
        if (position != m_position) {
            m_position = position;
            emit positionChanged(position);
        }
        break;
    }
    case kDuration: {
        const auto duration = known ? toMilliseconds(copy.number) : std::chrono::milliseconds{0};
        if (duration != m_duration) {
            m_duration = duration;
            emit durationChanged(duration);
        }
        break;
    }
    case kCacheTime: {
        const auto buffered = known ? toMilliseconds(copy.number) : std::chrono::milliseconds{0};
        if (buffered != m_bufferedPosition) {
            m_bufferedPosition = buffered;
            emit bufferedPositionChanged(buffered);
        }
        break;
    }
    case kSpeed:
        if (known && copy.number != m_rate) {
            m_rate = copy.number;
            emit rateChanged(m_rate);
        }
        break;
    case kWidth:
    case kHeight: {
        const int value = known ? static_cast<int>(std::clamp<std::int64_t>(copy.integer, 0, 1'000'000)) : 0;
        int &target = copy.reply == kWidth ? m_videoWidth : m_videoHeight;
        if (value != target) {
            target = value;
            emit videoSizeChanged(m_videoWidth, m_videoHeight);
        }
        break;
    }
    case kEofReached: {
        const bool reached = known && copy.flag;
        const bool was = std::exchange(m_eofReached, reached);
        if (!reached) {
            // Played on or sought back from the end: a new end is a new completion.
            m_completionReported = false;
        }
        QPointer<MpvEngine> self(this);
        updatePlaying();
        if (self && reached && !was) {
            reportCompletion(true);
        }
        break;
    }
    default:
        break;
    }
}

void MpvEngine::handleEndFile(const EventCopy &copy)
{
    QPointer<MpvEngine> self(this);
    m_fileLoaded = false;
    m_loading = false;
    updatePlaying();
    if (self) {
        updateBuffering();
    }
    if (!self) {
        return;
    }
    failRestartWaiters(QStringLiteral("the media ended before the seek was done"));
    if (!self) {
        return;
    }
    switch (copy.endReason) {
    case MPV_END_FILE_REASON_EOF:
        reportCompletion(true);
        break;
    case MPV_END_FILE_REASON_STOP:
    case MPV_END_FILE_REASON_QUIT:
        if (!m_completionReported) {
            m_completionReported = true;
            emit completed(false);
        }
        break;
    case MPV_END_FILE_REASON_ERROR:
        // mpv hands out its log lines after its queued events: the text is made once the queue
        // is empty, when the lines that explain the failure have arrived.
        m_pendingFailure = copy.endError;
        break;
    default:
        break;
    }
}

void MpvEngine::reportPendingFailure()
{
    if (!m_pendingFailure) {
        return;
    }
    const int code = *std::exchange(m_pendingFailure, std::nullopt);
    QString text;
    for (const QString &line : std::as_const(m_errorLines)) {
        if (line.contains(QLatin1String("Failed to open"))) {
            text = line;
        }
    }
    if (text.isEmpty() && !m_errorLines.isEmpty()) {
        text = m_errorLines.constLast();
    }
    if (text.isEmpty()) {
        text = mpvError(code);
    }
    m_errorLines.clear();
    emit errorOccurred(text);
}

void MpvEngine::reportCompletion(bool atEnd)
{
    if (m_completionReported) {
        return;
    }
    m_completionReported = true;
    emit completed(atEnd);
}

void MpvEngine::updatePlaying()
{
    // At the end the media stays loaded but no longer plays (mpv pauses a moment later).
    setPlaying(m_fileLoaded && !m_idle && !m_pause && !m_eofReached);
}

void MpvEngine::updateBuffering()
{
    setBuffering(m_loading || m_pausedForCache);
}

void MpvEngine::setPlaying(bool playing)
{
    if (playing != m_playing) {
        m_playing = playing;
        emit playingChanged(playing);
    }
}

void MpvEngine::setBuffering(bool buffering)
{
    if (buffering != m_buffering) {
        m_buffering = buffering;
        emit bufferingChanged(buffering);
    }
}

} // namespace lms
