#pragma once

#include "AppExport.h"
#include "records/CourseBrowse.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lms {

// The shell-wide values that outlive page changes: the top bar's search text, the filters of
// the catalogue and the library, and the title of the course page on screen.
class LMS_APP_EXPORT ShellState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One per run, held by the application")

    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int catalogFilter READ catalogFilterValue WRITE setCatalogFilterValue NOTIFY catalogFilterChanged)
    Q_PROPERTY(int libraryFilter READ libraryFilterValue WRITE setLibraryFilterValue NOTIFY libraryFilterChanged)
    Q_PROPERTY(QString courseCrumbTitle READ courseCrumbTitle WRITE setCourseCrumbTitle NOTIFY courseCrumbTitleChanged)

public:
    using QObject::QObject;

    [[nodiscard]] QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    [[nodiscard]] CourseBrowseFilter catalogFilter() const { return m_catalogFilter; }
    void setCatalogFilter(CourseBrowseFilter filter);
    [[nodiscard]] CourseBrowseFilter libraryFilter() const { return m_libraryFilter; }
    void setLibraryFilter(CourseBrowseFilter filter);

    // Empty when no course page has told its title.
    [[nodiscard]] QString courseCrumbTitle() const { return m_courseCrumbTitle; }
    void setCourseCrumbTitle(const QString &title);

signals:
    void searchTextChanged();
    void catalogFilterChanged();
    void libraryFilterChanged();
    void courseCrumbTitleChanged();

private:
    [[nodiscard]] int catalogFilterValue() const { return static_cast<int>(m_catalogFilter); }
    void setCatalogFilterValue(int value) { setCatalogFilter(static_cast<CourseBrowseFilter>(value)); }
    [[nodiscard]] int libraryFilterValue() const { return static_cast<int>(m_libraryFilter); }
    void setLibraryFilterValue(int value) { setLibraryFilter(static_cast<CourseBrowseFilter>(value)); }

    QString m_searchText;
    CourseBrowseFilter m_catalogFilter = CourseBrowseFilter::all;
    CourseBrowseFilter m_libraryFilter = CourseBrowseFilter::all;
    QString m_courseCrumbTitle;
};

} // namespace lms
