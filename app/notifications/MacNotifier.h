#pragma once

#include "notifications/DesktopNotifier.h"

namespace lms {

// The user notification centre (UNUserNotificationCenter) and the dock tile's badge label.
// The centre asks the student once for permission; refused, nothing is shown.
class MacNotifier : public DesktopNotifier {
    Q_OBJECT

public:
    explicit MacNotifier(QObject *parent = nullptr);
    ~MacNotifier() override;

    void show(const Notice &notice) override;
    void setBadge(qint64 count) override;

private:
    // The centre's delegate (an Objective-C object), kept for the run.
    void *m_delegate = nullptr;
};

} // namespace lms
