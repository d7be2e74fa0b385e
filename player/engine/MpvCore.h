#pragma once

#include "MpvLibrary.h"

namespace lms {

// The one mpv handle of an engine. Shared by the engine and its video view's renderer, so that
// the handle is destroyed only after the renderer has freed its render context.
class MpvCore {
public:
    explicit MpvCore(mpv_handle *handle) : m_handle(handle) { }
    ~MpvCore()
    {
        if (m_handle != nullptr) {
            mpv().terminate_destroy(m_handle);
        }
    }
    MpvCore(const MpvCore &) = delete;
    MpvCore &operator=(const MpvCore &) = delete;

    [[nodiscard]] mpv_handle *handle() const { return m_handle; }

private:
    mpv_handle *m_handle;
};

} // namespace lms
