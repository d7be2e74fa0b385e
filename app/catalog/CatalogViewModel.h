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

namespace lms {

class AppRouter;
// The cards of the catalogue: the courses that pass the filter and the search, in list order.
class LMS_APP_EXPORT CatalogCourseModel : public CourseRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the catalogue page")

public:
    enum Role {
        CourseIdRole = Qt::UserRole + 1,
        TitleRole,
        MetaLineRole,
        PriceLabelRole,
        CoverUrlRole,
        OwnedRole,
        ButtonLabelRole
    };

    using CourseRowsModel::CourseRowsModel;

    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
};

// The catalogue page: every course as a card, narrowed by the filter chips and the shell's
// search text. The shell binds `searchText` and `filter` and follows `filterSelected`.
class LMS_APP_EXPORT CatalogViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for its catalogue page")

    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(Filter filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QVariantList filters READ filters CONSTANT)
    Q_PROPERTY(lms::CatalogCourseModel *courses READ courses CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY listChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY listChanged)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY listChanged)

public:
    enum Filter {
        All = static_cast<int>(CourseBrowseFilter::all),
        Purchased = static_cast<int>(CourseBrowseFilter::purchased),
        NotPurchased = static_cast<int>(CourseBrowseFilter::notPurchased),
        InProgress = static_cast<int>(CourseBrowseFilter::inProgress),
        Completed = static_cast<int>(CourseBrowseFilter::completed),
    };
    Q_ENUM(Filter)

    CatalogViewModel(CourseListResource &catalog, AppRouter &router, QObject *parent = nullptr);

    [[nodiscard]] QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    [[nodiscard]] Filter filter() const { return m_filter; }
    void setFilter(Filter filter);
    // {value, label} per chip, in chip order.
    [[nodiscard]] static QVariantList filters();
    [[nodiscard]] CatalogCourseModel *courses() { return &m_model; }
    // No list yet and no failure.
    [[nodiscard]] bool loading() const { return m_load.loading(); }
    [[nodiscard]] QString errorText() const { return m_load.errorText(); }
    // No card passes the filter and the search (`PageState` shows it only once the list is in).
    [[nodiscard]] bool empty() const { return m_model.rowCount() == 0; }
    [[nodiscard]] QString emptyMessage() const;
    [[nodiscard]] QString emptyIcon() const;

    // A chip was tapped (also the selected one).
    Q_INVOKABLE void selectFilter(lms::CatalogViewModel::Filter filter);
    // Once after the page's first frame: the catalogue always opens on every course.
    Q_INVOKABLE void resetFilter();
    Q_INVOKABLE void openCourse(qint64 courseId);
    // The retry after a failed first list.
    Q_INVOKABLE void reload();

    static QString chipLabel(CourseBrowseFilter filter);

signals:
    void searchTextChanged();
    void filterChanged();
    void stateChanged();
    void listChanged();
    // The shell writes the catalogue filter it keeps.
    void filterSelected(lms::CatalogViewModel::Filter filter);

private:
    void listArrived();
    void refilter();

    AppRouter &m_router;
    QPointer<CourseListResource> m_catalog;
    std::unique_ptr<ResourceWatch> m_watch;
    std::shared_ptr<const PreparedCourseTexts> m_texts;
    CourseSearch m_search;
    CatalogCourseModel m_model;
    QString m_searchText;
    Filter m_filter = All;
    PageLoad m_load{[this] { emit stateChanged(); }};
};

} // namespace lms
