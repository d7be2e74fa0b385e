/*
 * Joins the shared list of owned courses with the page's filter and search text and feeds the
 * passing rows to the row model. News from the list enters through `listArrived`, and changes by
 * the student through the two setters; both end in `refilter`. The state flags are read from the
 * list resource on request, so `listArrived` has to announce them itself. The resource is held by
 * a guarded pointer, and the methods that use it check that pointer first.
 */
#include "library/MyCoursesViewModel.h"

#include "catalog/CatalogViewModel.h"
#include "formats/CourseProgressText.h"
#include "navigation/AppRouter.h"

namespace lms {

QVariant MyCourseRowModel::data(const QModelIndex &index, int role) const
{
    if (!holds(index)) {
        return {};
    }
    const Course &course = courseAt(index.row());
    switch (role) {
    case CourseIdRole:
        return course.id;
    case TitleRole:
        return course.title;
    case SubtitleRole:
        return CourseProgressText::libraryCourseSubtitle(course);
    case CoverUrlRole:
        return course.coverUrl.value_or(QString());
    case OwnedRole:
        return course.hasPurchase;
    case PercentRole:
        return static_cast<int>(CourseProgressText::clampedPercent(course.progressPercent));
    default:
        return {};
    }
}

// A new role needs an entry here as well as a case in `data`, or QML delegates cannot name it.
QHash<int, QByteArray> MyCourseRowModel::roleNames() const
{
    return {{CourseIdRole, "courseId"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"},
            {CoverUrlRole, "coverUrl"}, {OwnedRole, "owned"}, {PercentRole, "percent"}};
}

MyCoursesViewModel::MyCoursesViewModel(CourseListResource &myCourses, AppRouter &router, QObject *parent)
    : QObject(parent), m_router(router), m_myCourses(&myCourses)
{
    connect(&myCourses, &CourseListResource::changed, this, &MyCoursesViewModel::listArrived);
    m_watch = std::make_unique<ResourceWatch>(&myCourses);
    // The list may have arrived before this page was made, in which case no signal would bring it.
    listArrived();
}

// Setting the same text again stops here, so it costs no new search and sends no signal.
void MyCoursesViewModel::setSearchText(const QString &text)
{
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    emit searchTextChanged();
    refilter();
}

void MyCoursesViewModel::setFilter(CourseBrowseFilter filter)
{
    if (filter == m_filter) {
        return;
    }
    m_filter = filter;
    emit filterChanged();
    refilter();
}

QVariantList MyCoursesViewModel::filters()
{
    QVariantList out;
    for (const CourseBrowseFilter filter :
         {CourseBrowseFilter::all, CourseBrowseFilter::inProgress, CourseBrowseFilter::completed}) {
        // The number is the enum value that `setFilterValue` casts back.
        out.append(QVariantMap{{QStringLiteral("value"), static_cast<int>(filter)},
                               {QStringLiteral("label"), CatalogViewModel::chipLabel(filter)}});
    }
    return out;
}

bool MyCoursesViewModel::refreshing() const
{
    return m_myCourses && m_myCourses->isFetching();
}

bool MyCoursesViewModel::fromCache() const
{
    return m_myCourses && m_myCourses->hasValue() && m_myCourses->fromCache();
}

QString MyCoursesViewModel::cacheNotice()
{
    return QStringLiteral("این فهرست از آخرین بارگیری روی همین دستگاه است.");
}

// An empty cached list is not enough, since the server may since know of a purchase.
bool MyCoursesViewModel::nothingBought() const
{
    return m_myCourses && m_myCourses->hasValue() && !m_myCourses->fromCache() && m_myCourses->courses().isEmpty();
}

QString MyCoursesViewModel::nothingBoughtMessage()
{
    return QStringLiteral("هنوز دوره‌ای نخریده‌اید.");
}

// "Nothing bought" comes first, so it wins even while a search text or filter is set. A search of
// blanks counts as no search.
QString MyCoursesViewModel::emptyMessage() const
{
    if (nothingBought()) {
        return nothingBoughtMessage();
    }
    if (m_searchText.trimmed().isEmpty() && m_filter == CourseBrowseFilter::all) {
        return QStringLiteral("هنوز دوره‌ای وجود ندارد.");
    }
    return QStringLiteral("نتیجه‌ای برای این جستجو پیدا نشد.");
}

// Follows the same cases as `emptyMessage`; change the two together so that icon and sentence
// agree.
QString MyCoursesViewModel::emptyIcon() const
{
    if (nothingBought()) {
        return QStringLiteral("shopping-bag");
    }
    return m_searchText.trimmed().isEmpty() && m_filter == CourseBrowseFilter::all ? QStringLiteral("book")
                                                                                   : QStringLiteral("search-off");
}

// Tapping the selected chip changes nothing in the setter, but the shell still gets
// `filterSelected`.
void MyCoursesViewModel::selectFilter(int filter)
{
    setFilterValue(filter);
    emit filterSelected(filter);
}

void MyCoursesViewModel::reload()
{
    if (m_myCourses) {
        m_myCourses->reload();
    }
}

void MyCoursesViewModel::openCourse(qint64 courseId)
{
    m_router.go(QStringLiteral("/courses/%1").arg(courseId));
}

void MyCoursesViewModel::listArrived()
{
    if (!m_myCourses) {
        return;
    }
    // Compares the shared pointers, not the contents, so the search is rebuilt only for a new set
    // of prepared texts. It has to be replaced before `refilter`, which searches with it.
    if (m_myCourses->texts() != m_texts) {
        m_texts = m_myCourses->texts();
        m_search = CourseSearch(m_texts);
        refilter();
    }
    m_load.follow(*m_myCourses);
    // Refreshing, the cached list and "nothing bought" change without the load state or the rows.
    emit stateChanged();
    // The empty message can change while the rows do not: when the server confirms an empty cached
    // list, the text switches to the "nothing bought" sentence.
    emit listChanged();
}

// Before the first list there are no prepared texts, and the call does nothing; `listArrived`
// calls it again once they exist, with the search text and filter set by then.
void MyCoursesViewModel::refilter()
{
    if (!m_myCourses || !m_texts) {
        return;
    }
    const QList<Course> &all = m_myCourses->courses();
    m_model.show(all, m_search.browse(all, m_searchText, m_filter));
    emit listChanged();
}

} // namespace lms
