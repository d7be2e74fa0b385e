#pragma once

#include "startup/AppExport.h"

#include <QObject>

namespace lms {

class CourseListResource;
class LmsRepository;

// The page-level state kept for the whole run, created once with the application's
// services: the catalogue list, and the invalidation notices of the lists other pages keep
// (my courses, my purchases), which those pages follow.
class LMS_APP_EXPORT PageResources : public QObject {
    Q_OBJECT

public:
    explicit PageResources(LmsRepository &repository, QObject *parent = nullptr);
    ~PageResources() override;

    [[nodiscard]] CourseListResource &catalog() { return *m_catalog; }

    void invalidateCatalog();
    void invalidateMyCourses() { emit myCoursesInvalidated(); }
    void invalidateMyPurchases() { emit myPurchasesInvalidated(); }

signals:
    void myCoursesInvalidated();
    void myPurchasesInvalidated();

private:
    CourseListResource *m_catalog;
};

} // namespace lms
