#pragma once

#include "records/AccountRecords.h"
#include "records/Course.h"

#include <QMetaType>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace lms {

// What the opener hands the player page; kept unchanged for the page's life. It crosses QML as
// one value from the course page to the player page.
struct PlayerPageInputs {
    Q_GADGET

public:
    Lesson lesson;
    UserAccount user;
    // The player works out the lesson after the one playing from here.
    Course course;
    // Run after a completion was reported to the server.
    std::function<void()> onCompleted;
    // Its presence allows the completed banner, which offers the next lesson when there is one.
    std::function<void()> onOpenNext;
    // A start position chosen by the opener (a bookmark or a note): no resume question then.
    std::optional<qint64> seekSeconds;
};

} // namespace lms
