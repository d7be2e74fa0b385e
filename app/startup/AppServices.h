#pragma once

#include "callbooking/CourseCallBookingViewModel.h"
#include "catalog/CatalogViewModel.h"
#include "course/CourseDetailViewModel.h"
#include "pdf/CoursePdfSectionViewModel.h"
#include "pdf/CoursePdfViewerViewModel.h"
#include "startup/AppExport.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lms {

class AppContainer;
class LoginViewModel;
class PageResources;

// What QML pages reach of the application: factories for their view models, which then
// live and die with the page that asked for them.
class LMS_APP_EXPORT AppServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")

public:
    explicit AppServices(AppContainer &container, QObject *parent = nullptr);

    Q_INVOKABLE lms::LoginViewModel *newLoginViewModel(QObject *page);
    Q_INVOKABLE lms::CatalogViewModel *newCatalogViewModel(QObject *page);
    // `lessonId` and `startSeconds` are the location's query values, null (or undefined) when absent.
    Q_INVOKABLE lms::CourseDetailViewModel *newCourseDetailViewModel(QObject *page, qint64 courseId,
                                                                     const QVariant &lessonId = {},
                                                                     const QVariant &startSeconds = {});
    Q_INVOKABLE lms::CoursePdfSectionViewModel *newCoursePdfSectionViewModel(QObject *page, qint64 courseId,
                                                                             bool owned);
    // `inputs` as sent by `CoursePdfSectionViewModel::openViewerRequested`.
    Q_INVOKABLE lms::CoursePdfViewerViewModel *newCoursePdfViewerViewModel(QObject *page, const QVariantMap &inputs);
    Q_INVOKABLE lms::CourseCallBookingViewModel *newCourseCallBookingViewModel(QObject *page, qint64 courseId);

    // The run-long page state (catalogue list, list invalidations).
    [[nodiscard]] PageResources &pageResources() { return *m_resources; }

private:
    AppContainer &m_container;
    PageResources *m_resources;
};

} // namespace lms
