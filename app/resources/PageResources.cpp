#include "resources/PageResources.h"

#include "repository/LmsRepository.h"
#include "resources/CourseListResource.h"

namespace lms {

PageResources::PageResources(LmsRepository &repository, QObject *parent)
    : QObject(parent), m_catalog(new CourseListResource([&repository] { return repository.catalogCached(); }, this))
{
}

PageResources::~PageResources() = default;

void PageResources::invalidateCatalog()
{
    m_catalog->invalidate();
}

} // namespace lms
