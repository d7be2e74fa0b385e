#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lms {

// The picture of `OpaqueRemoteImage`: bytes through the media cache, cropped to fill the
// item. Every load carries a generation; an answer of an older load is dropped, so a
// newer URL always wins over a late answer. A failed refresh keeps the picture shown.
class RemoteImageView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY displayChanged)
    Q_PROPERTY(bool showsFallback READ showsFallback NOTIFY displayChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY displayChanged)
    Q_PROPERTY(QString error READ error NOTIFY displayChanged)
    Q_PROPERTY(int generation READ generation NOTIFY displayChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit RemoteImageView(QQuickItem *parent = nullptr);

    [[nodiscard]] QString url() const { return m_url; }
    void setUrl(const QString &url);

    // A decoded picture is on screen.
    [[nodiscard]] bool hasImage() const { return !m_image.isNull(); }
    // `_CoverFallback` takes the area: the load failed with nothing shown, or the bytes do not decode.
    [[nodiscard]] bool showsFallback() const;
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] int generation() const { return static_cast<int>(m_generation); }
    [[nodiscard]] QImage image() const { return m_image; }
    // Corners of the painted picture; half the side gives a circle.
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter *painter) override;

signals:
    void urlChanged();
    void displayChanged();
    void radiusChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void takeMemoryBytes();
    void startLoad();
    static QCoro::Task<void> load(QPointer<RemoteImageView> self, quint64 generation, QString url);
    void showBytes(const QByteArray &bytes);
    void decode();
    [[nodiscard]] QSize neededPixels() const;

    QString m_url;
    QByteArray m_bytes;
    QImage m_image;
    // The device pixels the picture was decoded to cover; empty when decoded whole (item of no
    // size yet, or a picture no larger than the item).
    QSize m_decodedFor;
    QString m_error;
    quint64 m_generation = 0;
    bool m_loading = false;
    qreal m_radius = 0;
};

} // namespace lms
