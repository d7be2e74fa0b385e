/*
 * Builds the run-long page state over one repository and passes invalidations on. The fetch
 * functions hold the repository by reference, so it must outlive this object.
 */
#include "resources/PageResources.h"

#include "repository/LmsRepository.h"
#include "resources/CourseListResource.h"
#include "resources/StudentAgenda.h"
#include "services/WebAddressOpener.h"

namespace lms {

PageResources::PageResources(LmsRepository &repository, QObject *parent)
    : QObject(parent), m_catalog(new CourseListResource([&repository] { return repository.catalogCached(); }, this)),
      m_myCourses(new CourseListResource([&repository] { return repository.myCoursesCached(); }, this,
                                         [&repository] { return repository.peekMyCoursesCache(); })),
      m_agenda(new StudentAgenda(repository, StudentAgenda::kRefreshInterval, this)),
      m_webOpener(std::make_unique<DesktopWebAddressOpener>())
{
}

// Defined here because the header only forward-declares WebAddressOpener, whose full type the
// unique_ptr needs to delete it.
PageResources::~PageResources() = default;

void PageResources::setWebOpener(std::unique_ptr<WebAddressOpener> opener)
{
    m_webOpener = std::move(opener);
}

void PageResources::invalidateMyCourses()
{
    // The list is invalidated before the signal, so a listener that turns to it finds that already
    // done.
    m_myCourses->invalidate();
    emit myCoursesInvalidated();
}

void PageResources::invalidateCatalog()
{
    m_catalog->invalidate();
}

} // namespace lms
