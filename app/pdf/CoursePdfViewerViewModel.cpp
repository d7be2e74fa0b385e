/*
 * Fetches one PDF into memory, keeps the reading state (page, zoom, error) and paints single
 * pages. prepareTask() passes the bytes to showBytes(), which puts them in m_buffer and loads
 * m_document from there; a PdfPageItem then renders its page from that document. Paging and keys
 * work only once pageCount() is above zero. Page numbers are 1-based here and are lowered by one
 * only in calls to QPdfDocument.
 */
#include "pdf/CoursePdfViewerViewModel.h"

#include "AppLogging.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "repository/LmsRepository.h"
#include "session/AppContainer.h"
#include "text/AsciiDigits.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <array>

namespace lms {

namespace {

// Must stay in ascending order, since zoomIn() and zoomOut() use binary search on it. The first
// and last entries equal kMinZoom and kMaxZoom, so the ends of the table are the zoom limits.
constexpr std::array<qreal, 19> kZoomSteps{0.1, 0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1.0, 1.1, 1.25,
                                           1.5, 1.75, 2.0,  2.5, 3.0,  4.0,  5.0, 6.0, 8.0};

} // namespace

CoursePdfViewerViewModel::CoursePdfViewerViewModel(AppContainer &container, qint64 courseId, qint64 documentId,
                                                   QString title, bool viewOnly, QObject *parent)
    : QObject(parent), m_container(container), m_courseId(courseId), m_documentId(documentId),
      m_title(std::move(title)), m_viewOnly(viewOnly)
{
}

CoursePdfViewerViewModel::~CoursePdfViewerViewModel()
{
    // The document goes first: it reads from the buffer until it is closed.
    m_document.reset();
    m_buffer.reset();
}

QString CoursePdfViewerViewModel::sourceName() const
{
    return QStringLiteral("course_%1_pdf_%2").arg(m_courseId).arg(m_documentId);
}

// Zero stands for no document, one still loading and one that failed; ready() is built on this, so
// paging is off in all three cases.
int CoursePdfViewerViewModel::pageCount() const
{
    if (!m_document || m_document->status() != QPdfDocument::Status::Ready) {
        return 0;
    }
    return m_document->pageCount();
}

QString CoursePdfViewerViewModel::pageIndicator() const
{
    const int count = pageCount();
    return QStringLiteral("%1 / %2").arg(m_currentPage).arg(count > 0 ? QString::number(count) : QStringLiteral("—"));
}

QString CoursePdfViewerViewModel::jumpLabel() const
{
    const int count = pageCount();
    return count > 0 ? QStringLiteral("شماره صفحه (1 تا %1)").arg(count) : QStringLiteral("شماره صفحه");
}

void CoursePdfViewerViewModel::prepare()
{
    runDetached(prepareTask(), lcPdf(), "document fetch");
}

QCoro::Task<void> CoursePdfViewerViewModel::prepareTask()
{
    QPointer<CoursePdfViewerViewModel> self(this);
    const QString path = LmsRepository::coursePdfStreamPath(m_courseId, m_documentId);
    QByteArray bytes;
    std::optional<QString> failure;
    try {
        bytes = co_await m_container.repository().downloadAuthBytes(path);
    } catch (...) {
        failure = ApiMessages::messageFrom(std::current_exception());
    }
    // bytes and failure live in the coroutine frame; only the members used below need the object
    // alive.
    if (!self) {
        co_return;
    }
    if (failure) {
        m_error = failure;
        m_loading = false;
        emit changed();
        co_return;
    }
    showBytes(bytes);
}

void CoursePdfViewerViewModel::showBytes(const QByteArray &bytes)
{
    // The old document still reads from the old buffer, so it has to go before the buffer is
    // replaced.
    m_document.reset();
    m_buffer = std::make_unique<QBuffer>();
    // QBuffer refuses new data while it is open, so setData() comes before open().
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadOnly);
    m_document = std::make_unique<QPdfDocument>();
    connect(m_document.get(), &QPdfDocument::statusChanged, this, [this](QPdfDocument::Status status) {
        if (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Error) {
            m_currentPage = 1;
            emit changed();
            emit currentPageChanged();
        }
    });
    m_document->load(m_buffer.get());
    if (m_document->status() == QPdfDocument::Status::Error) {
        m_error = QStringLiteral("فایل PDF قابل نمایش نیست.");
    }
    m_loading = false;
    m_currentPage = 1;
    emit changed();
    // Sent even when the page was already 1: pageIndicator is bound to this signal, and its total
    // may have changed.
    emit currentPageChanged();
}

QSizeF CoursePdfViewerViewModel::pageSize(int page) const
{
    // pageCount() is 0 without a ready document, so every page number is turned away here and a
    // null m_document is never dereferenced.
    if (page < 1 || page > pageCount()) {
        return {};
    }
    return m_document->pagePointSize(page - 1);
}

void CoursePdfViewerViewModel::goPage(int step)
{
    if (!ready()) {
        return;
    }
    // ready() guarantees at least one page, which std::clamp needs for a valid range. On page 12
    // of 12 a step of 1 gives 13, clamped to 12, and nothing is emitted.
    const int target = std::clamp(m_currentPage + step, 1, pageCount());
    if (target != m_currentPage) {
        emit moveToPageRequested(target);
        m_currentPage = target;
        emit currentPageChanged();
    }
}

void CoursePdfViewerViewModel::goToAbsolute(int page)
{
    if (!ready()) {
        return;
    }
    const int target = std::clamp(page, 1, pageCount());
    // Unlike goPage(), this asks for the move even when the page is already current, since the
    // view may stand elsewhere within it.
    emit moveToPageRequested(target);
    if (target != m_currentPage) {
        m_currentPage = target;
        emit currentPageChanged();
    }
}

void CoursePdfViewerViewModel::zoomIn()
{
    // Finds the first step above the current zoom: 1.0 gives 1.1, and 8.0 finds none. The margin
    // makes a value a rounding error below a step count as being on it.
    const auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom + 1e-6);
    if (next != kZoomSteps.end()) {
        m_zoom = *next;
        emit zoomChanged();
    }
}

void CoursePdfViewerViewModel::zoomOut()
{
    // Finds the step at or above the zoom, then takes the one before: 1.0 gives 0.9, and 0.1 has
    // none.
    const auto next = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), m_zoom - 1e-6);
    if (next != kZoomSteps.begin()) {
        m_zoom = *std::prev(next);
        emit zoomChanged();
    }
}

// Does not emit moveToPageRequested, which would make the view scroll in answer to its own
// scrolling.
void CoursePdfViewerViewModel::viewShowsPage(int page)
{
    if (ready() && page >= 1 && page <= pageCount() && page != m_currentPage) {
        m_currentPage = page;
        emit currentPageChanged();
    }
}

QVariant CoursePdfViewerViewModel::readPageNumber(const QString &text)
{
    bool ok = false;
    // The range is not checked here: 99 passes, and goToAbsolute() clamps it. Empty text, 12a or a
    // number too big for int gives an invalid QVariant.
    const int value = AsciiDigits::convert(text.trimmed()).toInt(&ok);
    return ok ? QVariant(value) : QVariant();
}

bool CoursePdfViewerViewModel::handleKey(int key, int modifiers, bool keyDown)
{
    if (!keyDown || !ready()) {
        return false;
    }
    // Left goes forward and Right back, as in right-to-left reading. A paging or zoom key counts
    // as used even at the limit, where nothing moves.
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        goPage(1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
        goPage(-1);
        return true;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        zoomIn();
        return true;
    case Qt::Key_Minus:
        zoomOut();
        return true;
    case Qt::Key_G:
        if (Qt::KeyboardModifiers::fromInt(static_cast<Qt::KeyboardModifiers::Int>(modifiers))
            & (Qt::ControlModifier | Qt::MetaModifier)) {
            emit jumpDialogRequested();
            return true;
        }
        return false;
    default:
        return false;
    }
}

PdfPageItem::PdfPageItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setFillColor(Qt::white);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void PdfPageItem::setViewer(CoursePdfViewerViewModel *viewer)
{
    if (viewer != m_viewer) {
        m_viewer = viewer;
        // paint() compares only sizes, so without this the old viewer's image would stay whenever
        // the sizes match.
        m_rendered = {};
        emit viewerChanged();
        update();
    }
}

void PdfPageItem::setPage(int page)
{
    if (page != m_page) {
        m_page = page;
        m_rendered = {};
        emit pageChanged();
        update();
    }
}

void PdfPageItem::paint(QPainter *painter)
{
    if (!m_viewer || !m_viewer->document() || m_page < 1 || m_page > m_viewer->pageCount()) {
        return;
    }
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Device pixels: a 400 by 600 item at ratio 1.5 is rendered at 600 by 900.
    const QSize target = (QSizeF(width(), height()) * ratio).toSize();
    if (target.isEmpty()) {
        return;
    }
    // size() counts pixels whatever ratio is set on the image, so a rendered page is reused until
    // the item's size or the window's ratio changes.
    if (m_rendered.size() != target) {
        m_rendered = m_viewer->document()->render(m_page - 1, target);
        m_rendered.setDevicePixelRatio(ratio);
    }
    painter->drawImage(QRectF(0, 0, width(), height()), m_rendered);
}

} // namespace lms
