#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

namespace lms {

// Starts a task nobody waits for. A task that throws with no awaiter loses its failure, so it is
// awaited here and the failure written to the log under `category` with `what`.
void runDetached(QCoro::Task<void> &&task, const QLoggingCategory &category, const char *what);

} // namespace lms
