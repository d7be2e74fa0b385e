#pragma once

#include "AppExport.h"
#include "records/CourseBrowse.h"
#include "records/CourseSearchIndex.h"
#include "resources/CourseListResource.h"
#include "resources/CourseRowsModel.h"
#include "resources/PageLoad.h"

#include <QAbstractListModel>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace lms {

class AppRouter;
// The rows of my courses: the owned courses that pass the filter and the search, in list order.
class LMS_APP_EXPORT MyCourseRowModel : public CourseRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the my-courses page")

public:
    enum Role { CourseIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, CoverUrlRole, OwnedRole, PercentRole };

    using CourseRowsModel::CourseRowsModel;

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
};

// The my-courses page: the run-long list of owned courses (the cached one at once, then the
// server's), narrowed by the library filter and the shell's search text. The shell binds
// `searchText` and `filter` and follows `filterSelected`; the view model goes to the course itself.
class LMS_APP_EXPORT MyCoursesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for its my-courses page")

    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int filter READ filterValue WRITE setFilterValue NOTIFY filterChanged)
    Q_PROPERTY(QVariantList filters READ filters CONSTANT)
    Q_PROPERTY(lms::MyCourseRowModel *courses READ courses CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool fromCache READ fromCache NOTIFY stateChanged)
    Q_PROPERTY(QString cacheNotice READ cacheNotice CONSTANT)
    Q_PROPERTY(bool nothingBought READ nothingBought NOTIFY stateChanged)
    Q_PROPERTY(QString nothingBoughtMessage READ nothingBoughtMessage CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY listChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY listChanged)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY listChanged)

public:
    MyCoursesViewModel(CourseListResource &myCourses, AppRouter &router, QObject *parent = nullptr);

    [[nodiscard]] QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    [[nodiscard]] CourseBrowseFilter filter() const { return m_filter; }
    void setFilter(CourseBrowseFilter filter);
    // {value, label} per chip, in chip order: all, in progress, completed.
    [[nodiscard]] static QVariantList filters();
    [[nodiscard]] MyCourseRowModel *courses() { return &m_model; }

    // No list yet and no failure: the first load, or a refresh the student asked for.
    [[nodiscard]] bool loading() const { return m_load.loading(); }
    // A fetch is under way, also behind a list on screen.
    [[nodiscard]] bool refreshing() const;
    [[nodiscard]] QString errorText() const { return m_load.errorText(); }
    [[nodiscard]] bool fromCache() const;
    [[nodiscard]] static QString cacheNotice();
    // The server says the student owns nothing: the page is only that sentence (its empty message).
    [[nodiscard]] bool nothingBought() const;
    [[nodiscard]] static QString nothingBoughtMessage();
    // No row to show: nothing bought, or nothing passes the filter and the search.
    [[nodiscard]] bool empty() const { return m_model.rowCount() == 0; }
    [[nodiscard]] QString emptyMessage() const;
    [[nodiscard]] QString emptyIcon() const;

    // A chip was tapped (also the selected one).
    Q_INVOKABLE void selectFilter(int filter);
    // The refresh button, F5, the pull past the top and the retry.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void openCourse(qint64 courseId);

signals:
    void searchTextChanged();
    void filterChanged();
    void stateChanged();
    void listChanged();
    // The shell writes the library filter it keeps.
    void filterSelected(int filter);

private:
    [[nodiscard]] int filterValue() const { return static_cast<int>(m_filter); }
    void setFilterValue(int value) { setFilter(static_cast<CourseBrowseFilter>(value)); }
    void listArrived();
    void refilter();

    AppRouter &m_router;
    QPointer<CourseListResource> m_myCourses;
    std::unique_ptr<ResourceWatch> m_watch;
    std::shared_ptr<const PreparedCourseTexts> m_texts;
    CourseSearch m_search;
    MyCourseRowModel m_model;
    QString m_searchText;
    CourseBrowseFilter m_filter = CourseBrowseFilter::all;
    PageLoad m_load{[this] { emit stateChanged(); }};
};

} // namespace lms
