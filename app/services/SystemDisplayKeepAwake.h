#pragma once

#include "PlaybackKeepAwake.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace lms {

// The desktop's own way of keeping the display on: a power assertion on macOS, the thread's
// execution state on Windows, the session's screen-saver inhibition elsewhere. Holds are counted,
// so two players holding at once release the display only when both have let go.
class SystemDisplayKeepAwake : public QObject, public DisplayKeepAwake {
    Q_OBJECT

public:
    explicit SystemDisplayKeepAwake(QObject *parent = nullptr);
    ~SystemDisplayKeepAwake() override;

    void hold() override;
    void release() override;

private:
    void acquire();
    void letGo();

    int m_holds = 0;
#if defined(Q_OS_MACOS)
    std::uint32_t m_assertion = 0;
#elif !defined(Q_OS_WIN)
    // The screen-saver's cookie once its answer came; answers for a hold already let go are
    // handed back at once.
    std::optional<std::uint32_t> m_cookie;
    int m_generation = 0;
#endif
};

} // namespace lms
