#pragma once

#include "AppExport.h"

#include <QBuffer>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPdfDocument>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace lms {

class AppContainer;

// The full-screen reader of one course PDF: the bytes are fetched into memory with the
// student's credentials and rendered from there; nothing is written to disk.
class LMS_APP_EXPORT CoursePdfViewerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for the PDF viewer")

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool viewOnly READ viewOnly CONSTANT)
    Q_PROPERTY(QString sourceName READ sourceName CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(QString pageIndicator READ pageIndicator NOTIFY currentPageChanged)
    Q_PROPERTY(QString jumpLabel READ jumpLabel NOTIFY changed)
    Q_PROPERTY(qreal zoom READ zoom NOTIFY zoomChanged)

public:
    CoursePdfViewerViewModel(AppContainer &container, qint64 courseId, qint64 documentId, QString title, bool viewOnly,
                             QObject *parent = nullptr);
    ~CoursePdfViewerViewModel() override;

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] bool viewOnly() const { return m_viewOnly; }
    [[nodiscard]] QString sourceName() const;
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QString errorText() const { return m_error.value_or(QString()); }
    // A document with pages is loaded.
    [[nodiscard]] bool ready() const { return pageCount() > 0; }
    [[nodiscard]] int pageCount() const;
    [[nodiscard]] int currentPage() const { return m_currentPage; }
    [[nodiscard]] QString pageIndicator() const;
    [[nodiscard]] QString jumpLabel() const;
    [[nodiscard]] qreal zoom() const { return m_zoom; }
    [[nodiscard]] QPdfDocument *document() { return m_document.get(); }

    // Fetches the document; the page runs it once when it opens.
    Q_INVOKABLE void prepare();
    QCoro::Task<void> prepareTask();
    // Shows a document from bytes already in memory.
    void showBytes(const QByteArray &bytes);

    // Page size in points (zero for a page that does not exist).
    Q_INVOKABLE QSizeF pageSize(int page) const;
    Q_INVOKABLE void goPage(int step);
    Q_INVOKABLE void goToAbsolute(int page);
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    // The view scrolled: the page now in its middle (1-based).
    Q_INVOKABLE void viewShowsPage(int page);
    // The page-jump dialog's text as a whole number; undefined when it is none.
    Q_INVOKABLE static QVariant readPageNumber(const QString &text);
    // The keyboard table; true when the key was used.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool keyDown = true);

    static constexpr qreal kMinZoom = 0.1;
    static constexpr qreal kMaxZoom = 8.0;

signals:
    void changed();
    void currentPageChanged();
    void zoomChanged();
    // The view scrolls to this 1-based page (animated).
    void moveToPageRequested(int page);
    void jumpDialogRequested();

private:
    AppContainer &m_container;
    qint64 m_courseId;
    qint64 m_documentId;
    QString m_title;
    bool m_viewOnly;
    bool m_loading = true;
    std::optional<QString> m_error;
    int m_currentPage = 1;
    qreal m_zoom = 1.0;
    // Declared before the document: the document reads from it until it is gone.
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QPdfDocument> m_document;
};

// One page of the viewer's document, rendered at the item's size.
class LMS_APP_EXPORT PdfPageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(lms::CoursePdfViewerViewModel *viewer READ viewer WRITE setViewer NOTIFY viewerChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)

public:
    explicit PdfPageItem(QQuickItem *parent = nullptr);

    [[nodiscard]] CoursePdfViewerViewModel *viewer() const { return m_viewer; }
    void setViewer(CoursePdfViewerViewModel *viewer);
    // 1-based.
    [[nodiscard]] int page() const { return m_page; }
    void setPage(int page);

    void paint(QPainter *painter) override;

signals:
    void viewerChanged();
    void pageChanged();

private:
    QPointer<CoursePdfViewerViewModel> m_viewer;
    int m_page = 1;
    QImage m_rendered;
};

} // namespace lms
