/*
 * Feeds a bookmarks list to QML and carries out its reload, remove and open actions. A fetch hands
 * its items to the list model, which resets itself and then builds each row's texts on demand
 * through the static title and subtitle functions of the view model. Removal asks the repository
 * first and reloads the list after success, so rows are not taken out locally. The invokable
 * methods start coroutines detached, and a coroutine that touches members after an await checks
 * first that the object still exists.
 */
#include "bookmarks/BookmarksViewModel.h"

#include "AppLogging.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "navigation/AppRouter.h"
#include "repository/LmsRepository.h"

#include <QPointer>

namespace lms {

namespace {

// A missing text and one of blanks alone both come out empty, so callers need a single isEmpty
// test for either case.
QString nonEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// Two-digit minutes, not wrapped at an hour: 75 s is 01:15, an hour is 60:00.
QString moment(qint64 seconds)
{
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

int BookmarkListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no children, as Qt expects of list models.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant BookmarkListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size()) {
        return {};
    }
    const BookmarkItem &item = m_items.at(index.row());
    switch (role) {
    case TitleRole:
        return BookmarksViewModel::title(item);
    case SubtitleRole:
        return BookmarksViewModel::subtitle(item);
    case IsLessonRole:
        return item.isLesson();
    case RemoveNameRole:
        return QStringLiteral("حذف نشان %1").arg(BookmarksViewModel::title(item));
    default:
        return {};
    }
}

QHash<int, QByteArray> BookmarkListModel::roleNames() const
{
    return {
        {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {IsLessonRole, "isLesson"}, {RemoveNameRole, "removeName"}};
}

void BookmarkListModel::show(QList<BookmarkItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

BookmarksViewModel::BookmarksViewModel(LmsRepository &repository, AppRouter &router, QObject *parent)
    : QObject(parent), m_router(router), m_repository(repository)
{
    reload();
}

QString BookmarksViewModel::emptyMessage()
{
    return QStringLiteral("هنوز نشانی ذخیره نکرده‌اید.");
}

QString BookmarksViewModel::title(const BookmarkItem &item)
{
    // A lesson or chapter without a usable title of its own gets the generic word for its kind, so
    // a row is not left blank.
    const QString own = nonEmpty(item.isLesson() ? item.lessonTitle : item.faslTitle);
    if (!own.isEmpty()) {
        return own;
    }
    return item.isLesson() ? QStringLiteral("جلسه") : QStringLiteral("فصل");
}

// Joins the parts that have text. A lesson at 75 s in course A, chapter B reads "A · B · 01:15";
// at position 0 the time is left out.
QString BookmarksViewModel::subtitle(const BookmarkItem &item)
{
    QStringList parts{nonEmpty(item.courseTitle)};
    if (item.isLesson()) {
        parts << nonEmpty(item.faslTitle);
        if (item.positionSeconds > 0) {
            parts << moment(item.positionSeconds);
        }
    } else {
        parts << QStringLiteral("فصل");
    }
    // An empty string equals a null QString in Qt, so this drops blank titles too and no stray
    // separator remains.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

void BookmarksViewModel::reload()
{
    runDetached(reloadTask(), lcBookmarks(), "bookmarks");
}

QCoro::Task<void> BookmarksViewModel::reloadTask()
{
    co_await m_load.fetch(*this, m_repository.bookmarks(),
                          [this](QList<BookmarkItem> items) { m_model.show(std::move(items)); },
                          {.showLoading = m_model.rowCount() == 0});
}

void BookmarksViewModel::remove(int row)
{
    runDetached(removeTask(row), lcBookmarks(), "bookmark removal");
}

QCoro::Task<void> BookmarksViewModel::removeTask(int row)
{
    if (row < 0 || row >= m_model.rowCount()) {
        co_return;
    }
    QPointer<BookmarksViewModel> self(this);
    // A copy, not a reference: a reload finishing during the await may replace the model's items.
    const BookmarkItem item = m_model.itemAt(row);
    m_actionError.clear();
    emit changed();
    std::optional<QString> failure;
    try {
        co_await m_repository.removeBookmark(item.kind, item.faslId, item.lessonId);
    } catch (...) {
        failure = ApiMessages::messageFrom(std::current_exception());
    }
    // Checked before any member is touched, on success and failure alike, since the page may have
    // gone during the request.
    if (!self) {
        co_return;
    }
    if (failure) {
        // The list stays as it was; the student learns why the bookmark is still there.
        m_actionError = QStringLiteral("نشان حذف نشد: %1").arg(*failure);
        emit changed();
        co_return;
    }
    co_await reloadTask();
}

void BookmarksViewModel::open(int row)
{
    if (row >= 0 && row < m_model.rowCount()) {
        m_router.go(QStringLiteral("/courses/%1").arg(m_model.itemAt(row).courseId));
    }
}

} // namespace lms
