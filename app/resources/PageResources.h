#pragma once

#include "startup/AppExport.h"

#include <QObject>

#include <memory>

namespace lms {

class CourseListResource;
class LmsRepository;
class WebAddressOpener;

// The page-level state kept for the whole run, created once with the application's
// services: the catalogue list, and the invalidation notices of the lists other pages keep
// (my courses, my purchases), which those pages follow, and the browser that pages hand the
// server's web addresses to.
class LMS_APP_EXPORT PageResources : public QObject {
    Q_OBJECT

public:
    explicit PageResources(LmsRepository &repository, QObject *parent = nullptr);
    ~PageResources() override;

    [[nodiscard]] CourseListResource &catalog() { return *m_catalog; }
    [[nodiscard]] WebAddressOpener &webOpener() { return *m_webOpener; }
    // Tests browse the payment gateway themselves.
    void setWebOpener(std::unique_ptr<WebAddressOpener> opener);

    void invalidateCatalog();
    void invalidateMyCourses() { emit myCoursesInvalidated(); }
    void invalidateMyPurchases() { emit myPurchasesInvalidated(); }

signals:
    void myCoursesInvalidated();
    void myPurchasesInvalidated();

private:
    CourseListResource *m_catalog;
    std::unique_ptr<WebAddressOpener> m_webOpener;
};

} // namespace lms
