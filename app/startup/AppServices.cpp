#include "startup/AppServices.h"

#include "callbooking/CourseCallBookingViewModel.h"
#include "catalog/CatalogViewModel.h"
#include "course/CourseDetailViewModel.h"
#include "login/LoginViewModel.h"
#include "pdf/CoursePdfSectionViewModel.h"
#include "pdf/CoursePdfViewerViewModel.h"
#include "resources/PageResources.h"
#include "session/AppContainer.h"

namespace lms {

namespace {

std::optional<qint64> optionalNumber(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

AppServices::AppServices(AppContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_resources(new PageResources(container.repository(), this))
{
}

LoginViewModel *AppServices::newLoginViewModel(QObject *page)
{
    return new LoginViewModel(m_container.session(), page);
}

CatalogViewModel *AppServices::newCatalogViewModel(QObject *page)
{
    return new CatalogViewModel(m_resources->catalog(), page);
}

CourseDetailViewModel *AppServices::newCourseDetailViewModel(QObject *page, qint64 courseId, const QVariant &lessonId,
                                                             const QVariant &startSeconds)
{
    return new CourseDetailViewModel(m_container, *m_resources, courseId, optionalNumber(lessonId),
                                     optionalNumber(startSeconds), page);
}

CoursePdfSectionViewModel *AppServices::newCoursePdfSectionViewModel(QObject *page, qint64 courseId, bool owned)
{
    return new CoursePdfSectionViewModel(m_container, courseId, owned, page);
}

CoursePdfViewerViewModel *AppServices::newCoursePdfViewerViewModel(QObject *page, const QVariantMap &inputs)
{
    return new CoursePdfViewerViewModel(m_container, inputs.value(QStringLiteral("courseId")).toLongLong(),
                                        inputs.value(QStringLiteral("documentId")).toLongLong(),
                                        inputs.value(QStringLiteral("title")).toString(),
                                        inputs.value(QStringLiteral("viewOnly")).toBool(), page);
}

CourseCallBookingViewModel *AppServices::newCourseCallBookingViewModel(QObject *page, qint64 courseId)
{
    return new CourseCallBookingViewModel(m_container, courseId, page);
}

} // namespace lms
