#pragma once

#include <QObject>
#include <QPointer>

namespace lms {

class PlaybackEngine;

// The operating system's side of keeping the display awake (a power assertion, a screen-saver
// inhibition). Calls alternate: held, released, held...
class DisplayKeepAwake {
public:
    virtual ~DisplayKeepAwake() = default;
    virtual void hold() = 0;
    virtual void release() = 0;
};

// Keeps the display awake exactly while the engine plays: held when it starts playing, released
// when it pauses, stops or goes away, and when this object is destroyed with its page.
class PlaybackKeepAwake : public QObject {
    Q_OBJECT

public:
    PlaybackKeepAwake(PlaybackEngine &engine, DisplayKeepAwake &display, QObject *parent = nullptr);
    ~PlaybackKeepAwake() override;

    [[nodiscard]] bool held() const { return m_held; }

private:
    void follow(bool playing);

    QPointer<PlaybackEngine> m_engine;
    DisplayKeepAwake &m_display;
    bool m_held = false;
};

} // namespace lms
