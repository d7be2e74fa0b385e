#pragma once

#include "AppExport.h"

#include <QObject>

#include <memory>

namespace lms {

class CourseListResource;
class StudentAgenda;
class LmsRepository;
class WebAddressOpener;

// The page-level state kept for the whole run, created once with the application's
// services: the catalogue and my-courses lists, the invalidation notice of the purchases list,
// which its page follows, the student's meetings and purchases that reminders read, and the
// browser that pages hand the server's web addresses to.
class LMS_APP_EXPORT PageResources : public QObject {
    Q_OBJECT

public:
    explicit PageResources(LmsRepository &repository, QObject *parent = nullptr);
    ~PageResources() override;

    [[nodiscard]] CourseListResource &catalog() { return *m_catalog; }
    // Opens from the cache at once, then the server's list behind it.
    [[nodiscard]] CourseListResource &myCourses() { return *m_myCourses; }
    [[nodiscard]] WebAddressOpener &webOpener() { return *m_webOpener; }
    // The pages hand it every meetings and purchases list they fetch.
    [[nodiscard]] StudentAgenda &agenda() { return *m_agenda; }
    // Tests browse the payment gateway themselves.
    void setWebOpener(std::unique_ptr<WebAddressOpener> opener);

    void invalidateCatalog();
    void invalidateMyCourses();
    void invalidateMyPurchases() { emit myPurchasesInvalidated(); }

signals:
    void myCoursesInvalidated();
    void myPurchasesInvalidated();

private:
    CourseListResource *m_catalog;
    CourseListResource *m_myCourses;
    StudentAgenda *m_agenda;
    std::unique_ptr<WebAddressOpener> m_webOpener;
};

} // namespace lms
