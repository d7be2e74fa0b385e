/*
 * Turns the engine's playing signal into hold and release calls on the display, with each change
 * passing through follow.
 */
#include "PlaybackKeepAwake.h"

#include "PlaybackEngine.h"

namespace lms {

PlaybackKeepAwake::PlaybackKeepAwake(PlaybackEngine &engine, DisplayKeepAwake &display, QObject *parent)
    : QObject(parent), m_engine(&engine), m_display(display)
{
    connect(&engine, &PlaybackEngine::playingChanged, this, [this] { follow(m_engine && m_engine->playing()); });
    connect(&engine, &QObject::destroyed, this, [this] { follow(false); });
    // The engine may already be playing, and no signal would report that.
    follow(engine.playing());
}

PlaybackKeepAwake::~PlaybackKeepAwake()
{
    follow(false);
}

void PlaybackKeepAwake::follow(bool playing)
{
    // Repeated states stop here, which keeps the calls alternating.
    if (playing == m_held) {
        return;
    }
    m_held = playing;
    if (playing) {
        m_display.hold();
    } else {
        m_display.release();
    }
}

} // namespace lms
