/*
 * Runs a private PulseAudio daemon from a generated script and redirects this process's audio
 * clients to it through environment variables. The first request does the whole start and keeps
 * its outcome in file-level state, so later requests return the same answer without trying again.
 * An exit handler uses that same state to end the daemon and to decide whether its folder is
 * deleted. Audio devices must be opened after the start, because the redirection is set only once
 * the socket exists.
 */
#include "AudioServer.h"

#include "SpinWait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <cstdlib>
#include <sys/types.h>

namespace lms::test {

namespace {

qint64 g_pid = 0;
QString g_dir;
QString g_failure;
bool g_started = false;

// Runs as an exit handler and reads only the globals, since the QProcess that launched the daemon
// is long gone by then.
void stopServer()
{
    // A pid of 0 would send the signal to this process's whole group, so nothing is sent until a
    // launch has filled it in.
    if (g_pid > 0) {
        ::kill(static_cast<pid_t>(g_pid), SIGTERM);
    }
    if (!g_dir.isEmpty() && g_failure.isEmpty()) { // a failed start keeps its logs
        QDir(g_dir).removeRecursively();
    }
}

// Returns an empty string on success, otherwise the reason, which ensureRunning() stores for
// stopServer() to see.
QString start()
{
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulseaudio.isEmpty()) {
        return QStringLiteral("pulseaudio is not installed (scripts/install-deps)");
    }
    // A short folder of its own: unix socket paths are limited to about 100 bytes.
    const QString dir = QDir::tempPath() + QStringLiteral("/lms-pa-%1").arg(QCoreApplication::applicationPid());
    // Pids are reused, so a folder left by an earlier process may carry the same name; its old
    // socket file would end the wait below too early.
    QDir(dir).removeRecursively();
    g_dir = dir;
    if (!QDir().mkpath(dir + QStringLiteral("/run"))) {
        return QStringLiteral("cannot make ") + dir;
    }
    // XDG_RUNTIME_DIR is expected to be accessible to its owner alone.
    QFile::setPermissions(dir + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = dir + QStringLiteral("/native");
    QFile script(dir + QStringLiteral("/server.pa"));
    if (!script.open(QIODevice::WriteOnly)) {
        return QStringLiteral("cannot write ") + script.fileName();
    }
    // The order matters: lms_speaker must exist before the sine and the remapped source name it,
    // and both lms_microphone and lms_drain before the loopback joins them.
    script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                "load-module module-null-sink sink_name=lms_speaker rate=44100 channels=1\n"
                                "load-module module-sine sink=lms_speaker frequency=%2\n"
                                "load-module module-remap-source master=lms_speaker.monitor "
                                "source_name=lms_microphone channels=1\n"
                                // Something always listening keeps the microphone running, as a
                                // real one is once opened: a virtual source woken by its first
                                // listener sends nothing for its first two seconds.
                                "load-module module-null-sink sink_name=lms_drain rate=44100 channels=1\n"
                                "load-module module-loopback source=lms_microphone sink=lms_drain "
                                "latency_msec=50\n"
                                "set-default-sink lms_speaker\n"
                                "set-default-source lms_microphone\n")
                     .arg(socket)
                     .arg(AudioServer::kToneHz)
                     .toUtf8());
    // Closing flushes the buffered script to disk before the daemon reads it.
    script.close();

    QProcess process;
    process.setProgram(pulseaudio);
    // Ends by itself a while after its last client left, should this process die without stopping it.
    process.setArguments({QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=30"),
                          QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                          QStringLiteral("--log-target=file:") + dir + QStringLiteral("/server.log"),
                          QStringLiteral("-F"), script.fileName()});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/run"));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir + QStringLiteral("/run"));
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(dir + QStringLiteral("/server.err"));
    // Detached, so the daemon outlives the local QProcess; from here g_pid is the only handle on
    // it.
    if (!process.startDetached(&g_pid)) {
        return QStringLiteral("cannot start pulseaudio");
    }
    // Registered before the wait, so a daemon that never opens its socket is still ended at exit.
    std::atexit(stopServer);
    // A successful launch only proves that the program ran; the socket file shows that the native
    // protocol module has loaded.
    if (!spinUntil([&] { return QFile::exists(socket); }, std::chrono::seconds{15})) {
        return QStringLiteral("pulseaudio did not open its socket; see ") + dir;
    }
    qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket).toLocal8Bit());
    // No other server or configuration of the machine takes part.
    qputenv("PULSE_RUNTIME_PATH", (dir + QStringLiteral("/run")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (dir + QStringLiteral("/run")).toLocal8Bit());
    return {};
}

} // namespace

bool AudioServer::started()
{
    return g_started;
}

QString AudioServer::ensureRunning()
{
    if (!g_started) {
        // Set before the attempt, so a failed start also counts as started and is not repeated by
        // the next suite.
        g_started = true;
        g_failure = start();
    }
    return g_failure;
}

} // namespace lms::test
