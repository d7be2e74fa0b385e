/*
 * Shows a picture from a URL in an item. A new URL first takes the bytes the cache has in memory,
 * then a coroutine asks the cache to get or fetch them; both paths end in showBytes(), which
 * decodes and repaints. The encoded bytes stay beside the decoded image, so that a growing item
 * can decode again at a larger size. Each load raises a generation number, which the coroutine
 * compares after its wait before it touches the item.
 */
#include "kit/RemoteImageView.h"

#include "errors/Errors.h"
#include "kit/ImageFetch.h"
#include "storage/MediaCacheStore.h"

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtMath>

#include <exception>
#include <functional>

namespace lms {

Q_LOGGING_CATEGORY(lcRemoteImage, "lms.ui.image")

namespace {

// The pointer must not be null, as rethrowing a null one is undefined; load() calls this only
// after a failure.
QString messageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StateError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("image load failed");
    }
}

} // namespace

RemoteImageView::RemoteImageView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

bool RemoteImageView::showsFallback() const
{
    // Held bytes decide first: if they do not decode, the fallback shows even without an error
    // text. An empty item that is still loading shows neither picture nor fallback.
    if (!m_bytes.isEmpty()) {
        return m_image.isNull();
    }
    return !m_error.isEmpty();
}

void RemoteImageView::setUrl(const QString &url)
{
    if (url == m_url) {
        return;
    }
    m_url = url;
    emit urlChanged();
    // While QML is still setting the first properties nothing loads; componentComplete() then
    // starts one load with the final URL.
    if (isComponentComplete()) {
        takeMemoryBytes();
        startLoad();
    }
}

void RemoteImageView::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius)) {
        return;
    }
    m_radius = radius;
    emit radiusChanged();
    update();
}

void RemoteImageView::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    takeMemoryBytes();
    startLoad();
}

void RemoteImageView::takeMemoryBytes()
{
    // The new URL's bytes if the cache holds them in memory, else nothing: never the old picture.
    m_error.clear();
    const auto bytes = m_url.isEmpty() ? std::nullopt : MediaCacheStore::instance().readMemory(m_url);
    if (bytes) {
        showBytes(*bytes);
        return;
    }
    m_bytes.clear();
    m_image = QImage();
    update();
    emit displayChanged();
}

void RemoteImageView::startLoad()
{
    // Raised for an empty URL too, so an answer still on its way for the previous URL is dropped.
    const quint64 generation = ++m_generation;
    if (m_url.isEmpty()) {
        m_loading = false;
        m_error = QStringLiteral("no image address");
        emit displayChanged();
        return;
    }
    m_loading = true;
    emit displayChanged();
    // Nothing holds the returned task and the item may be destroyed during the wait, so load() is
    // static and works on a guarded pointer and its own copy of the URL.
    load(QPointer<RemoteImageView>(this), generation, m_url);
}

QCoro::Task<void> RemoteImageView::load(QPointer<RemoteImageView> self, quint64 generation, QString url)
{
    MediaCacheStore &store = MediaCacheStore::instance();
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        store.ensureSchema();
        const MediaCacheStore::Fetch fetch = [url] { return fetchImageBytes(url); };
        bytes = co_await store.getOrFetch(url, fetch);
    } catch (...) {
        // Kept for later, so that a failure passes the same stale check as a success.
        failure = std::current_exception();
    }
    // Gone from the screen, or a newer load started meanwhile: this answer is stale.
    if (!self || self->m_generation != generation) {
        co_return;
    }
    self->m_loading = false;
    if (failure) {
        const QString message = messageOf(failure);
        qCDebug(lcRemoteImage) << "image load failed:" << message;
        // A picture already shown stays; only an empty area turns into the fallback.
        if (self->m_bytes.isEmpty()) {
            self->m_error = message;
        }
        emit self->displayChanged();
        co_return;
    }
    self->m_error.clear();
    self->showBytes(bytes);
}

void RemoteImageView::showBytes(const QByteArray &bytes)
{
    // Stored before decode(), which reads m_bytes; the signal comes last, when the new image is in
    // place.
    m_bytes = bytes;
    decode();
    update();
    emit displayChanged();
}

QSize RemoteImageView::neededPixels() const
{
    const qreal ratio = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up so that a part pixel is covered too: 100.5 units at ratio 1.5 make 150.75, so
    // 151. Without a window the ratio counts as 1.
    return {qCeil(width() * ratio), qCeil(height() * ratio)};
}

void RemoteImageView::decode()
{
    QBuffer buffer(&m_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Decoded only as large as it is shown: a cover photo in a card needs a fraction of its pixels,
    // and every picture stays in memory while its page is on screen.
    const QSize needed = neededPixels();
    const QSize source = reader.size();
    // Cleared first, because a repeated decode may end up whole and must not keep the size of the
    // last one.
    m_decodedFor = QSize();
    if (!needed.isEmpty() && source.isValid()) {
        QSize cover = needed;
        // The reader's size and scaled size apply before the rotation, so a quarter-turned photo
        // that must cover 300x200 is asked for as 200x300.
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
            cover.transpose();
        }
        const QSize scaled = source.scaled(cover, Qt::KeepAspectRatioByExpanding);
        // Only ever scales down: a 4000x3000 source for a 400x400 item is read at 533x400, while a
        // 300x300 source is read whole and m_decodedFor stays empty.
        if (scaled.width() < source.width() && scaled.height() < source.height()) {
            reader.setScaledSize(scaled);
            m_decodedFor = needed;
        }
    }
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        qCDebug(lcRemoteImage) << "image not decodable:" << reader.errorString();
    }
    m_image = decoded;
}

void RemoteImageView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (m_image.isNull() || newGeometry.size() == oldGeometry.size()) {
        return;
    }
    const QSize needed = neededPixels();
    if (needed.isEmpty()) {
        return;
    }
    // Decoded whole before the item had a size, or decoded smaller than the item has grown to.
    const bool wholeBeforeSize = m_decodedFor.isEmpty() && QSizeF(oldGeometry.size()).isEmpty();
    // A picture decoded for 400x400 is decoded again at 500x300, since 500 exceeds 400, but not
    // when the item shrinks.
    const bool grownPastIt
        = !m_decodedFor.isEmpty() && (needed.width() > m_decodedFor.width() || needed.height() > m_decodedFor.height());
    if (wholeBeforeSize || grownPastIt) {
        decode();
        update();
    }
}

void RemoteImageView::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    // Cropped to fill: scale until both sides cover the item, then centre.
    const QSizeF area = size();
    const QSizeF scaled = QSizeF(m_image.size()).scaled(area, Qt::KeepAspectRatioByExpanding);
    // The overhang is shared by both sides: a 200x100 picture in a 100x100 item starts at x = -50,
    // and the clip cuts 50 from each side.
    const QRectF target((area.width() - scaled.width()) / 2.0, (area.height() - scaled.height()) / 2.0, scaled.width(),
                        scaled.height());
    painter->setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing, true);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), area), m_radius, m_radius);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image);
}

} // namespace lms
