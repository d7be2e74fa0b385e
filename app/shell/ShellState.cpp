#include "shell/ShellState.h"

namespace lms {

void ShellState::setSearchText(const QString &text)
{
    if (text != m_searchText) {
        m_searchText = text;
        emit searchTextChanged();
    }
}

void ShellState::setCatalogFilter(CourseBrowseFilter filter)
{
    if (filter != m_catalogFilter) {
        m_catalogFilter = filter;
        emit catalogFilterChanged();
    }
}

void ShellState::setLibraryFilter(CourseBrowseFilter filter)
{
    if (filter != m_libraryFilter) {
        m_libraryFilter = filter;
        emit libraryFilterChanged();
    }
}

void ShellState::setCourseCrumbTitle(const QString &title)
{
    if (title != m_courseCrumbTitle) {
        m_courseCrumbTitle = title;
        emit courseCrumbTitleChanged();
    }
}

} // namespace lms
