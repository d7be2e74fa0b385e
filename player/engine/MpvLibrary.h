#pragma once

#include <QString>

#include <mpv/client.h>
#include <mpv/render.h>

namespace lms {

// libmpv's entry points, looked up when the first player needs them. The library pulls in a
// large tree of codecs and outputs; keeping it out of the process until then keeps start-up
// fast and leaves it out of the memory of a student who never plays a lesson.
struct MpvFunctions {
    decltype(&::mpv_client_api_version) client_api_version = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_free) free = nullptr;
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_get_property_string) get_property_string = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
    decltype(&::mpv_render_context_get_info) render_context_get_info = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_report_swap) render_context_report_swap = nullptr;
};

class MpvLibrary {
public:
    MpvLibrary() = delete;

    // The entry points, loading libmpv on the first call (callers on other threads wait for it).
    // Throws EngineError when the library or one of its entry points cannot be found.
    static const MpvFunctions &functions();
    // Loads libmpv on a worker thread, so that the first lesson finds it ready. Idempotent.
    static void loadInBackground();
    // Whether loading libmpv has been asked for, in the background or by a first call.
    [[nodiscard]] static bool loadRequested();
    // Whether libmpv has been loaded into the process.
    [[nodiscard]] static bool isLoaded();
    // The client API version of the loaded libmpv ("2.0"); empty while it is not loaded.
    [[nodiscard]] static QString apiVersion();
};

// Short form for the call sites: mpv().create() and so on.
inline const MpvFunctions &mpv()
{
    return MpvLibrary::functions();
}

} // namespace lms
