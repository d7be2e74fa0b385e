#pragma once

#include "AppExport.h"
#include "records/LearningRecords.h"
#include "resources/PageLoad.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

class AppRouter;
class LmsRepository;

// The bookmarked lessons and chapters in the server's order.
class LMS_APP_EXPORT BookmarkListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the bookmarks page")

public:
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, IsLessonRole, RemoveNameRole };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void show(QList<BookmarkItem> items);
    [[nodiscard]] const BookmarkItem &itemAt(int row) const { return m_items.at(row); }

private:
    QList<BookmarkItem> m_items;
};

// The bookmarks page: loads the list on every visit, so a bookmark set in the player or on a
// course page since the last visit is there; removes a bookmark and opens its course.
class LMS_APP_EXPORT BookmarksViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for the bookmarks page")

    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString actionError READ actionError NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)
    Q_PROPERTY(lms::BookmarkListModel *bookmarks READ bookmarks CONSTANT)

public:
    BookmarksViewModel(LmsRepository &repository, AppRouter &router, QObject *parent = nullptr);

    [[nodiscard]] bool loading() const { return m_load.loading(); }
    [[nodiscard]] QString errorText() const { return m_load.errorText(); }
    [[nodiscard]] QString actionError() const { return m_actionError; }
    [[nodiscard]] bool empty() const { return m_load.empty(m_model.rowCount() == 0); }
    [[nodiscard]] static QString emptyMessage();
    [[nodiscard]] BookmarkListModel *bookmarks() { return &m_model; }

    Q_INVOKABLE void reload();
    QCoro::Task<void> reloadTask();
    Q_INVOKABLE void remove(int row);
    QCoro::Task<void> removeTask(int row);
    Q_INVOKABLE void open(int row);

    // The row's texts: lesson or chapter title; course, "فصل" or the chapter, and the moment.
    static QString title(const BookmarkItem &item);
    static QString subtitle(const BookmarkItem &item);

signals:
    void changed();

private:
    AppRouter &m_router;
    LmsRepository &m_repository;
    PageLoad m_load{[this] { emit changed(); }};
    QString m_actionError;
    BookmarkListModel m_model;
};

} // namespace lms
