/*
 * Shows the course list as cards, narrowed by a search text and a filter. A change signal from the
 * shared list resource leads to listArrived, which rebuilds the search when the prepared texts
 * differ; that and each changed search text or filter end in refilter, which fills the card model.
 * The resource is held through a guarded pointer, so its users here check it first.
 */
#include "catalog/CatalogViewModel.h"

#include "course/CourseTexts.h"
#include "formats/TomanFormat.h"
#include "navigation/AppRouter.h"

namespace lms {

QVariant CatalogCourseModel::data(const QModelIndex &index, int role) const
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
    case MetaLineRole:
        return CourseTexts::catalogMetaLine(course);
    case PriceLabelRole:
        return TomanFormat::labeled(course.priceToman);
    case CoverUrlRole:
        return course.coverUrl.value_or(QString());
    case OwnedRole:
        return course.hasPurchase;
    case ButtonLabelRole:
        return course.hasPurchase ? QStringLiteral("ادامه یادگیری") : QStringLiteral("خرید این دوره");
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogCourseModel::roleNames() const
{
    return {{CourseIdRole, "courseId"},      {TitleRole, "title"},       {MetaLineRole, "metaLine"},
            {PriceLabelRole, "priceLabel"},  {CoverUrlRole, "coverUrl"}, {OwnedRole, "owned"},
            {ButtonLabelRole, "buttonLabel"}};
}

CatalogViewModel::CatalogViewModel(CourseListResource &catalog, AppRouter &router, QObject *parent)
    : QObject(parent), m_router(router), m_catalog(&catalog)
{
    // Connected before the watch is created, so a change signalled from then on is heard. The
    // direct call to listArrived afterwards picks up a list the resource already holds.
    connect(&catalog, &CourseListResource::changed, this, &CatalogViewModel::listArrived);
    m_watch = std::make_unique<ResourceWatch>(&catalog);
    listArrived();
}

void CatalogViewModel::setSearchText(const QString &text)
{
    // Equal text is ignored, which spares a refilter and stops a two-way binding from echoing.
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    emit searchTextChanged();
    refilter();
}

void CatalogViewModel::setFilter(Filter filter)
{
    if (filter == m_filter) {
        return;
    }
    m_filter = filter;
    emit filterChanged();
    refilter();
}

QString CatalogViewModel::chipLabel(CourseBrowseFilter filter)
{
    switch (filter) {
    case CourseBrowseFilter::all:
        return QStringLiteral("همه");
    case CourseBrowseFilter::purchased:
        return QStringLiteral("خریده‌ام");
    case CourseBrowseFilter::notPurchased:
        return QStringLiteral("نخریده‌ام");
    case CourseBrowseFilter::inProgress:
        return QStringLiteral("در حال یادگیری");
    case CourseBrowseFilter::completed:
        return QStringLiteral("تکمیل‌شده");
    }
    // Reached just for a value outside the enumeration; the switch has no default, so compilers
    // can warn when a new filter lacks a label.
    return {};
}

QVariantList CatalogViewModel::filters()
{
    QVariantList out;
    for (const CourseBrowseFilter filter :
         {CourseBrowseFilter::all, CourseBrowseFilter::purchased, CourseBrowseFilter::notPurchased,
          CourseBrowseFilter::inProgress, CourseBrowseFilter::completed}) {
        out.append(QVariantMap{{QStringLiteral("value"), static_cast<int>(filter)},
                               {QStringLiteral("label"), chipLabel(filter)}});
    }
    return out;
}

QString CatalogViewModel::emptyMessage() const
{
    // A search of blanks counts as no search, so " " with the All filter still gives the message
    // for an empty catalogue.
    if (m_searchText.trimmed().isEmpty() && m_filter == All) {
        return QStringLiteral("هنوز دوره‌ای وجود ندارد.");
    }
    return QStringLiteral("نتیجه‌ای برای این جستجو پیدا نشد.");
}

QString CatalogViewModel::emptyIcon() const
{
    return m_searchText.trimmed().isEmpty() && m_filter == All ? QStringLiteral("book") : QStringLiteral("search-off");
}

// filterSelected is emitted even if the filter is unchanged, unlike filterChanged, so the listener
// also hears a tap on the selected chip.
void CatalogViewModel::selectFilter(Filter filter)
{
    setFilter(filter);
    emit filterSelected(filter);
}

void CatalogViewModel::resetFilter()
{
    selectFilter(All);
}

void CatalogViewModel::openCourse(qint64 courseId)
{
    m_router.go(QStringLiteral("/courses/%1").arg(courseId));
}

void CatalogViewModel::reload()
{
    if (m_catalog) {
        m_catalog->reload();
    }
}

void CatalogViewModel::listArrived()
{
    if (!m_catalog) {
        return;
    }
    // Compares the shared pointers, not the texts: the same object means the search is still valid
    // and the cards can stay. The load state is followed in either case, since loading or an error
    // may change without a new list.
    if (m_catalog->texts() != m_texts) {
        m_texts = m_catalog->texts();
        m_search = CourseSearch(m_texts);
        refilter();
    }
    m_load.follow(*m_catalog);
}

void CatalogViewModel::refilter()
{
    if (!m_catalog || !m_texts) {
        return;
    }
    const QList<Course> &all = m_catalog->courses();
    // The cast holds because Filter takes its values from CourseBrowseFilter.
    m_model.show(all, m_search.browse(all, m_searchText, static_cast<CourseBrowseFilter>(m_filter)));
    emit listChanged();
}

} // namespace lms
