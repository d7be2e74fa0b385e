/*
 * Starts a local HTTPS server from command-line options and runs it on Qt's event loop, or only
 * generates the lesson media and exits. Start-up order matters: the data folder comes first, then
 * media and fonts, then the database with its schema and first seed, then the routes, and only
 * then does the server listen. One context carries the options and the database pointer to the
 * seeding and to each route group. An exception during this set-up is printed and ends the process
 * with status 1.
 */
#include "Database.h"
#include "MediaAssets.h"
#include "PlatformServer.h"
#include "Routes.h"
#include "SeedData.h"
#include "ServerOptions.h"

#include <QDir>
#include <QGuiApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace lms::dev;

namespace {

// A signal handler may interrupt any instruction, so it only sets this flag; calling Qt from there
// would not be async-signal-safe.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

// A run with faults ends on SIGTERM or SIGINT through the event loop, so that it can print its
// totals; the walk scripts read them.
void stopGracefullyOnSignals(QCoreApplication &app)
{
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    auto *poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [] {
        if (stopRequested != 0) {
            QCoreApplication::quit();
        }
    });
    // A stop request is noticed at the next tick, so quitting can lag the signal by about 100 ms.
    poll->start(100);
}

} // namespace

int main(int argc, char **argv)
{
#if defined(__GLIBC__)
    // Media answers allocate several buffers of megabytes per request (TLS and socket buffers).
    // Served from the heap and kept there, they cost no fresh page faults on every request.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
    // Covers and PDFs are painted with QtGui; no window is ever shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Must be set before QGuiApplication is constructed, which picks its platform plugin then.
        // A value from the caller's environment wins.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lms-devserver"));
    const ParsedOptions parsed = parseOptions(QCoreApplication::arguments());
    if (!parsed.options) {
        std::fprintf(stderr, "%s\n", qPrintable(parsed.error));
        // Usage text counts as a successful exit (0); other option errors give 2, distinct from
        // the 1 of a failed start.
        return parsed.error.contains(QLatin1String("Usage:")) ? 0 : 2;
    }
    if (parsed.prepareMediaOnly) {
        const QString error = media::generateLessonMedia(parsed.options->mediaCacheDir, parsed.options->fontDir);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }

    ServerContext context;
    PlatformServer *server = nullptr;
    context.options = *parsed.options;
    try {
        if (!QDir().mkpath(context.options.dataDir)) {
            throw std::runtime_error("cannot create the data folder");
        }
        const QString mediaError = media::ensureLessonMedia(context.dataPath(QStringLiteral("media")),
                                                            context.options.mediaCacheDir, context.options.fontDir);
        if (!mediaError.isEmpty()) {
            throw std::runtime_error(mediaError.toStdString());
        }
        media::loadFonts(context.options.fontDir);
        // Static, so it outlives main's locals, yet built inside the try so that a constructor
        // exception is reported below.
        static Database database(context.dataPath(QStringLiteral("platform.sqlite")));
        context.db = &database;
        database.createSchema();
        // Data from an earlier run is kept. Reminder fixtures therefore go only into a fresh
        // database: turning the option on for a filled one adds nothing.
        if (database.isEmpty()) {
            seedDatabase(context);
            if (context.options.reminderFixtures) {
                seedReminderFixtures(context);
            }
        }

        server = new PlatformServer(context, &app);
        registerAuthRoutes(server->router(), context);
        registerLearningRoutes(server->router(), context);
        registerPlaybackRoutes(server->router(), context);
        registerPurchaseRoutes(server->router(), context);
        registerSupportRoutes(server->router(), context);
        registerFileRoutes(server->router(), context);
        server->onTick = [&context] { settleDueReviews(context); };
        const quint16 port = server->start();
        std::printf("data folder: %s\nsms code (--otp): %s\ndemo student: %s\n",
                    qPrintable(QDir::toNativeSeparators(context.options.dataDir)), qPrintable(context.options.otp),
                    kDemoPhone);
        if (context.options.faults) {
            std::printf("faults: seed %llu, rate %g\n", static_cast<unsigned long long>(context.options.faults->seed),
                        context.options.faults->rate);
            // Without faults the signals keep their default action and end the process at once,
            // with no totals.
            stopGracefullyOnSignals(app);
        }
        std::printf("listening on https://%s:%u\n", qPrintable(context.options.bind), unsigned(port));
        // Stdout is usually block-buffered when piped; without the flush, a waiting script might
        // not see the port while the server runs.
        std::fflush(stdout);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "lms-devserver: %s\n", error.what());
        return 1;
    }
    const int status = app.exec();
    if (const FaultInjector *faults = server->faults()) {
        std::fprintf(stderr, "%s\n", qPrintable(faults->summary()));
    }
    return status;
}
