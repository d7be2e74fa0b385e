/*
 * Fetches a voice clip through its loader, writes it to a temporary file and plays that with
 * QMediaPlayer. The first toggle awaits `load`, which names the file by the sniffed type, gives it
 * to the player and waits until the media settles; later toggles just play or pause. `m_loading`
 * turns away toggles in between, and `fail` returns the object to the unloaded state. The object
 * may be destroyed during an await, so the coroutines check a QPointer before touching members
 * again.
 */
#include "support/voice/VoiceClipPlayer.h"

#include "AppLogging.h"
#include "async/Detached.h"
#include "support/voice/AudioFormats.h"

#include <QAudioOutput>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <qcorosignal.h>

#include <chrono>
#include <stdexcept>

namespace lms {

namespace {

const QString kVoiceLabel = QStringLiteral("پیام صوتی");

// A new file of our own in the temporary folder: created exclusively, so nothing placed there
// beforehand under the same name (a link to another file) is written through.
QString writeClipFile(const QByteArray &bytes, const QString &extension)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The attempt number changes the name within one millisecond: time 5 gives 5000, then
        // 5001.
        const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000 + attempt;
        const QString path = QDir::temp().filePath(QStringLiteral("voice_%1.%2").arg(micros).arg(extension));
        QFile file(path);
        // A taken name fails here and the next one is tried; a cause that affects every name, such
        // as an unwritable folder, uses up the attempts and ends in the throw below.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            continue;
        }
        // Writes are buffered, so a full disk may show only at the flush. The partial file is
        // removed before throwing, since the caller never learns its path.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            file.remove();
            throw std::runtime_error("cannot write the voice clip to a temporary file");
        }
        return path;
    }
    throw std::runtime_error("cannot create a temporary file for the voice clip");
}

// Invalid media counts as settled too: it ends the wait in `load`, which then tells success from
// failure.
bool isSettled(QMediaPlayer::MediaStatus status)
{
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia
        || status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::EndOfMedia;
}

} // namespace

VoiceClipPlayer::VoiceClipPlayer(Loader loader, QObject *parent)
    : QObject(parent), m_loader(std::move(loader)), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &VoiceClipPlayer::changed);
    connect(m_player, &QMediaPlayer::positionChanged, this, &VoiceClipPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error == QMediaPlayer::NoError || !m_loaded) {
            return; // a failure while loading is reported by the load itself
        }
        qCWarning(lcSupport) << "voice clip player failed:" << error << text;
        // The file is kept: the next toggle starts it again from the beginning.
        m_error = QStringLiteral("پخش ممکن نشد");
        emit changed();
    });
}

VoiceClipPlayer::~VoiceClipPlayer()
{
    // The player lets go of the file before it is deleted, because Windows refuses to remove a
    // file that is open.
    m_player->stop();
    m_player->setSource({});
    if (!m_filePath.isEmpty()) {
        QFile::remove(m_filePath);
    }
}

bool VoiceClipPlayer::playing() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

qint64 VoiceClipPlayer::positionMs() const
{
    return m_player->position();
}

void VoiceClipPlayer::toggle()
{
    runDetached(toggleTask(), lcSupport(), "voice clip toggle");
}

QCoro::Task<void> VoiceClipPlayer::toggleTask()
{
    // A toggle during the download is dropped, not queued; the first one starts playback when the
    // load ends.
    if (m_loading) {
        co_return;
    }
    if (!m_loaded) {
        QPointer<VoiceClipPlayer> self(this);
        const bool ok = co_await load();
        // `self` is tested first, as the members below are gone if the object was destroyed during
        // the load.
        if (!self || !ok) {
            co_return;
        }
    }
    if (playing()) {
        m_player->pause();
    } else {
        if (!m_error.isEmpty()) {
            m_error.clear();
            emit changed();
        }
        m_player->play();
    }
}

QCoro::Task<bool> VoiceClipPlayer::load()
{
    // Set before the first await, so a toggle that arrives during the download already sees it.
    m_loading = true;
    m_error.clear();
    emit changed();
    QPointer<VoiceClipPlayer> self(this);
    // The loader is copied into this frame: the bar may go away while the download runs.
    const Loader loader = m_loader;
    try {
        const QByteArray bytes = co_await loader();
        if (!self) {
            co_return false;
        }
        if (bytes.isEmpty()) {
            throw std::runtime_error("empty audio");
        }
        const QString extension = extensionFromAudioMime(_resolveAudioMime(bytes, QLatin1String(kDefaultExtension)));
        const QString path = writeClipFile(bytes, extension);
        if (!m_filePath.isEmpty()) {
            QFile::remove(m_filePath);
        }
        // Stored before the media is opened, so `fail` and the destructor can delete the file even
        // if opening does not succeed.
        m_filePath = path;
        m_player->setSource(QUrl::fromLocalFile(path));
        // The status is tested before waiting, as it may have settled already and no further
        // signal would come. Steps such as loading go round again, and each wait gets its own 20
        // seconds.
        while (!isSettled(m_player->mediaStatus()) && m_player->error() == QMediaPlayer::NoError) {
            const auto status = co_await qCoro(m_player, &QMediaPlayer::mediaStatusChanged, std::chrono::seconds{20});
            if (!self) {
                co_return false;
            }
            // An empty result means the wait ran out.
            if (!status) {
                throw std::runtime_error("audio decode failed: the player did not open the file in time");
            }
        }
        // The loop also ends on a player error with an unsettled status, so both are checked.
        if (m_player->mediaStatus() == QMediaPlayer::InvalidMedia || m_player->error() != QMediaPlayer::NoError) {
            throw std::runtime_error("audio decode failed: " + m_player->errorString().toStdString());
        }
        // Both flags change before the signal, so listeners never see a clip that is loaded and
        // still loading.
        m_loading = false;
        m_loaded = true;
        emit changed();
        co_return true;
    } catch (const std::exception &error) {
        // Errors from the loader land here as well. With the object gone there is nobody to tell,
        // so the result is just false.
        if (self) {
            fail(QString::fromUtf8(error.what()));
        }
    } catch (...) {
        if (self) {
            fail(QStringLiteral("unknown failure"));
        }
    }
    co_return false;
}

void VoiceClipPlayer::fail(const QString &detail)
{
    qCWarning(lcSupport) << "voice clip could not be loaded:" << detail;
    // The log gets the detail and the user a fixed text. The source is cleared first to release
    // the file, and the unloaded state lets the next toggle download again.
    m_player->setSource({});
    if (!m_filePath.isEmpty()) {
        QFile::remove(m_filePath);
        m_filePath.clear();
    }
    m_loading = false;
    m_loaded = false;
    m_error = QStringLiteral("پخش ممکن نشد");
    emit changed();
}

QString VoiceClipPlayer::labelFor(int durationMs)
{
    // Zero still counts as a duration: 0 adds "0:00", 65000 adds "1:05" and -1 adds nothing.
    return durationMs < 0 ? kVoiceLabel : kVoiceLabel + QStringLiteral(" · ") + _fmtMs(durationMs);
}

QString VoiceClipPlayer::accessibleNameFor(int durationMs, const QString &caption)
{
    QString name = QStringLiteral("پخش ") + labelFor(durationMs);
    // A caption of spaces alone counts as none, so the name does not end in a bare comma.
    if (!caption.trimmed().isEmpty()) {
        name += QStringLiteral("، ") + caption.trimmed();
    }
    return name;
}

} // namespace lms
