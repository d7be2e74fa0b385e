/*
 * Finds libmpv at run time, resolves its entry points into one table and keeps the outcome until
 * the process ends. Whichever comes first, a direct functions() call or the pool task queued by
 * loadInBackground(), runs load() through loadedOnce(), and later callers share that result. A
 * failure is kept as text and thrown by each functions() call, without another attempt. Two atomic
 * flags answer the status queries without starting a load.
 */
#include "MpvLibrary.h"

#include "EngineError.h"
#include "PlayerLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLibrary>
#include <QStringList>
#include <QThreadPool>

#include <atomic>

namespace lms {

namespace {

// A non-empty error marks a failed load; the table may then hold null pointers, so functions()
// tests the error before handing it out.
struct Loaded {
    MpvFunctions functions;
    QString error;
    QString version;
};

std::atomic_bool g_requested{false};
// Turns true only after every entry point has resolved, so a library lacking one still counts as
// not loaded.
std::atomic_bool g_loaded{false};

// Where libmpv is looked for: beside the program first (the bundle ships it), then the system.
QStringList candidateFiles()
{
    const QString programDir
        = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath() : QString();
    QStringList bundled;
    QStringList system;
#if defined(Q_OS_WIN)
    system = {QStringLiteral("libmpv-2.dll"), QStringLiteral("mpv-2.dll")};
    for (const QString &name : system) {
        bundled << QDir(programDir).filePath(name);
    }
#elif defined(Q_OS_MACOS)
    bundled = {QDir(programDir).filePath(QStringLiteral("../Frameworks/libmpv.2.dylib")),
               QDir(programDir).filePath(QStringLiteral("libmpv.2.dylib"))};
    system = {QStringLiteral("libmpv.2.dylib"), QStringLiteral("/opt/homebrew/lib/libmpv.2.dylib"),
              QStringLiteral("/usr/local/lib/libmpv.2.dylib")};
#else
    system = {QStringLiteral("libmpv.so.2")};
#endif
    // With no application object the folder is unknown and the bundled names would no longer point
    // beside the program, so only the system names are tried.
    if (programDir.isEmpty()) {
        bundled.clear();
    }
    return bundled + system;
}

// One name gives both symbol and type: `create` looks up "mpv_create" and casts it to that
// member's type. Expects `functions`, `library` and `missing` in scope; gaps are collected so that
// one message names them all.
#define LMS_RESOLVE_MPV(field)                                                                                         \
    functions.field = reinterpret_cast<decltype(functions.field)>(library.resolve("mpv_" #field));                     \
    if (functions.field == nullptr) {                                                                                  \
        missing << QStringLiteral("mpv_" #field);                                                                      \
    }

Loaded load()
{
    QElapsedTimer clock;
    clock.start();
    Loaded loaded;
    // Never unloaded: handles and render contexts may live until the process ends.
    static QLibrary library;
    QStringList tried;
    for (const QString &file : candidateFiles()) {
        library.setFileName(file);
        if (library.load()) {
            break;
        }
        // Read now, because the next candidate's attempt replaces this text.
        tried << library.errorString();
    }
    if (!library.isLoaded()) {
        loaded.error = QStringLiteral("libmpv could not be loaded");
        qCWarning(lcPlayer) << "video engine:" << loaded.error << tried;
        return loaded;
    }
    MpvFunctions &functions = loaded.functions;
    QStringList missing;
    LMS_RESOLVE_MPV(client_api_version)
    LMS_RESOLVE_MPV(error_string)
    LMS_RESOLVE_MPV(free)
    LMS_RESOLVE_MPV(create)
    LMS_RESOLVE_MPV(initialize)
    LMS_RESOLVE_MPV(terminate_destroy)
    LMS_RESOLVE_MPV(set_option_string)
    LMS_RESOLVE_MPV(request_log_messages)
    LMS_RESOLVE_MPV(observe_property)
    LMS_RESOLVE_MPV(set_wakeup_callback)
    LMS_RESOLVE_MPV(wait_event)
    LMS_RESOLVE_MPV(command_async)
    LMS_RESOLVE_MPV(set_property_async)
    LMS_RESOLVE_MPV(get_property_string)
    LMS_RESOLVE_MPV(render_context_create)
    LMS_RESOLVE_MPV(render_context_free)
    LMS_RESOLVE_MPV(render_context_set_update_callback)
    LMS_RESOLVE_MPV(render_context_update)
    LMS_RESOLVE_MPV(render_context_get_info)
    LMS_RESOLVE_MPV(render_context_render)
    LMS_RESOLVE_MPV(render_context_report_swap)
    if (!missing.isEmpty()) {
        loaded.error = QStringLiteral("libmpv lacks %1").arg(missing.join(QStringLiteral(", ")));
        qCWarning(lcPlayer) << "video engine:" << loaded.error << "in" << library.fileName();
        return loaded;
    }
    const unsigned long api = functions.client_api_version();
    // The major number sits above the low 16 bits, the minor within them: 0x20001 gives "2.1".
    loaded.version = QStringLiteral("%1.%2").arg(api >> 16).arg(api & 0xffff);
    g_loaded = true;
    qCInfo(lcPlayer) << "video engine: libmpv client API" << loaded.version << "loaded from" << library.fileName()
                     << "in" << clock.elapsed() << "ms";
    return loaded;
}

#undef LMS_RESOLVE_MPV

const Loaded &loadedOnce()
{
    g_requested = true;
    // The language runs this initialiser once and makes other threads wait for it, so the table is
    // complete before anyone reads it.
    static const Loaded loaded = load();
    return loaded;
}

} // namespace

const MpvFunctions &MpvLibrary::functions()
{
    const Loaded &loaded = loadedOnce();
    if (!loaded.error.isEmpty()) {
        throw EngineError(loaded.error);
    }
    return loaded.functions;
}

void MpvLibrary::loadInBackground()
{
    // exchange() returns the earlier value, so only the first request queues a task, and none is
    // queued after a direct functions() call.
    if (g_requested.exchange(true)) {
        return;
    }
    // The program's folder is computed once and cached; do that here, not on the worker.
    if (QCoreApplication::instance() != nullptr) {
        (void)QCoreApplication::applicationDirPath();
    }
    QThreadPool::globalInstance()->start([] { (void)loadedOnce(); });
}

bool MpvLibrary::loadRequested()
{
    return g_requested;
}

bool MpvLibrary::isLoaded()
{
    return g_loaded;
}

QString MpvLibrary::apiVersion()
{
    // Testing the flag first keeps a version query from starting a load.
    return g_loaded ? loadedOnce().version : QString();
}

} // namespace lms
