#pragma once

#include "navigation/AppRouter.h"

#include <QObject>
#include <QStringList>

namespace lms::test {

// The locations a router settled on, in order: what the pages asked for, after the redirect rules.
class LocationLog {
public:
    explicit LocationLog(AppRouter &router)
    {
        QObject::connect(&router, &AppRouter::locationChanged, &m_context,
                         [this, &router] { m_locations << router.location(); });
    }

    [[nodiscard]] qsizetype size() const { return m_locations.size(); }
    [[nodiscard]] qsizetype count() const { return m_locations.size(); }
    [[nodiscard]] bool isEmpty() const { return m_locations.isEmpty(); }
    [[nodiscard]] QString at(qsizetype i) const { return m_locations.at(i); }

private:
    QObject m_context;
    QStringList m_locations;
};

} // namespace lms::test
