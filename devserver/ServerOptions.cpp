/*
 * Turns the command line into a ServerOptions value, or into a text for the console. The options
 * are declared with their defaults as strings, parsed, and then converted and checked one after
 * the other, so a default passes through the same checks as a typed value. The first bad value
 * ends the work with its own message and later ones go unreported. Nothing is printed and the
 * process is not ended here: the caller gets empty options with a text, for help as well as for
 * errors.
 */
#include "ServerOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStandardPaths>

#ifndef LMS_DEVCERTS_DIR
#define LMS_DEVCERTS_DIR ""
#endif
#ifndef LMS_DEVSERVER_MEDIA_CACHE
#define LMS_DEVSERVER_MEDIA_CACHE ""
#endif
#ifndef LMS_DEV_SERVER_PORT
// Text, not a number, because it goes into the help line and serves as the parser's default value.
#define LMS_DEV_SERVER_PORT "8443"
#endif
#ifndef LMS_DEVSERVER_FONT_DIR
#define LMS_DEVSERVER_FONT_DIR ""
#endif

namespace lms::dev {

namespace {

// Path of a file in the build's certificate folder. Without a folder the result is empty instead
// of "/server.pem", which lets parseOptions notice that there is no default.
QString devcerts(const QString &file)
{
    const QString dir = QStringLiteral(LMS_DEVCERTS_DIR);
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + file;
}

bool isLoopback(const QString &host)
{
    if (host == QLatin1String("localhost")) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

ParsedOptions parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The embedded platform server for development and tests."));
    parser.addHelpOption();
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Port, 0 for any free one (default %1).").arg(QStringLiteral(LMS_DEV_SERVER_PORT)),
        QStringLiteral("port"), QStringLiteral(LMS_DEV_SERVER_PORT));
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("Loopback address or localhost (default localhost)."),
                                  QStringLiteral("host"), QStringLiteral("localhost"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Folder of the database and files."),
                                     QStringLiteral("dir"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("Server certificate (PEM)."),
                                  QStringLiteral("file"), devcerts(QStringLiteral("server.pem")));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Server private key (PEM)."),
                                 QStringLiteral("file"), devcerts(QStringLiteral("server.key")));
    const QCommandLineOption secret(
        QStringLiteral("client-secret"),
        QStringLiteral("File holding the install secret (or the secret itself, which ps would show)."),
        QStringLiteral("secret"), devcerts(QStringLiteral("client_secret.txt")));
    const QCommandLineOption otp(QStringLiteral("otp"),
                                 QStringLiteral("The SMS code every sign-in accepts (default 12345)."),
                                 QStringLiteral("code"), QStringLiteral("12345"));
    const QCommandLineOption ttl(QStringLiteral("access-ttl"),
                                 QStringLiteral("Access token lifetime in seconds (default 900)."),
                                 QStringLiteral("seconds"), QStringLiteral("900"));
    const QCommandLineOption review(QStringLiteral("review-delay"),
                                    QStringLiteral("Seconds before a bank transfer is approved (default 20)."),
                                    QStringLiteral("seconds"), QStringLiteral("20"));
    const QCommandLineOption mediaCache(QStringLiteral("media-cache"),
                                        QStringLiteral("Folder of prebuilt lesson media to copy from."),
                                        QStringLiteral("dir"), QStringLiteral(LMS_DEVSERVER_MEDIA_CACHE));
    const QCommandLineOption prepareMedia(QStringLiteral("prepare-media"),
                                          QStringLiteral("Only generate the lesson media into the folder, then exit."),
                                          QStringLiteral("dir"));
    // Has no default on purpose: whether it is set decides if failures are injected at all.
    const QCommandLineOption faults(
        QStringLiteral("faults"),
        QStringLiteral("Answer a share of API requests with failures, chosen from this seed (off by default)."),
        QStringLiteral("seed"));
    const QCommandLineOption faultRate(QStringLiteral("fault-rate"),
                                       QStringLiteral("Share of API requests answered with a failure (default 0.2)."),
                                       QStringLiteral("share"), QStringLiteral("0.2"));
    const QCommandLineOption faultDelay(
        QStringLiteral("fault-delay"),
        QStringLiteral("Seconds of silence before a slow answer's first byte (default 20)."), QStringLiteral("seconds"),
        QStringLiteral("20"));
    const QCommandLineOption staffReply(
        QStringLiteral("staff-reply-delay"),
        QStringLiteral("Tests only: support answers each student message after this many seconds (off by default)."),
        QStringLiteral("seconds"));
    const QCommandLineOption reminderFixtures(
        QStringLiteral("reminder-fixtures"),
        QStringLiteral("Tests only: seed a meeting 10 minutes away, an instalment due in 2 days and an overdue one."));
    parser.addOptions({port, bind, dataDir, cert, key, secret, otp, ttl, review, mediaCache, prepareMedia, faults,
                       faultRate, faultDelay, staffReply, reminderFixtures});
    // parse() reports a mistake through its result, where process() would print it and end the
    // program.
    if (!parser.parse(arguments)) {
        return {std::nullopt, parser.errorText()};
    }
    // parse() merely records the help option, so it has to be answered by hand. The text travels
    // in the error field, and a parse error takes precedence over it.
    if (parser.isSet(QStringLiteral("help"))) {
        return {std::nullopt, parser.helpText()};
    }

    ServerOptions options;
    options.fontDir = QStringLiteral(LMS_DEVSERVER_FONT_DIR);
    // Leaves before the checks below, so generating media needs no certificate, key or secret.
    // Just the font folder and the target folder are filled in; the other fields keep their struct
    // defaults.
    if (parser.isSet(prepareMedia)) {
        options.mediaCacheDir = parser.value(prepareMedia);
        return {options, {}, true};
    }
    // Shared by the conversions below. Each one overwrites it, so it must be tested before the
    // next conversion runs.
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    // Negative numbers and other text already fail in toUInt(). The upper limit must be tested
    // before the cast to 16 bits, which would quietly turn 70000 into 4464.
    if (!ok || portValue > 65535) {
        return {std::nullopt, QStringLiteral("--port must be 0 to 65535")};
    }
    options.port = static_cast<quint16>(portValue);
    options.bind = parser.value(bind);
    if (!isLoopback(options.bind)) {
        return {std::nullopt, QStringLiteral("--bind must be a loopback address (127.0.0.1, ::1 or localhost)")};
    }
    options.dataDir = parser.value(dataDir);
    // The generic location does not depend on the application's name, so the same user gets the
    // same folder from any program that calls this.
    if (options.dataDir.isEmpty()) {
        options.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/tarnik-lms-devserver");
    }
    options.certFile = parser.value(cert);
    options.keyFile = parser.value(key);
    // Tests only that both paths are given; neither file is opened here.
    if (options.certFile.isEmpty() || options.keyFile.isEmpty()) {
        return {std::nullopt, QStringLiteral("--cert and --key are required (run scripts/dev-certs DIR)")};
    }
    QString secretValue = parser.value(secret);
    // The value counts as a path when such a file exists, and otherwise as the secret itself. A
    // mistyped path therefore ends in the message about hexadecimal characters below. Trimming
    // removes the line break that usually ends a text file.
    if (QFile::exists(secretValue)) {
        QFile file(secretValue);
        if (!file.open(QIODevice::ReadOnly)) {
            return {std::nullopt, QStringLiteral("cannot read the client secret file")};
        }
        secretValue = QString::fromUtf8(file.readAll()).trimmed();
    }
    // Applies to both forms of the secret. It is the shape randomHex(32) produces: two lowercase
    // digits for each byte.
    if (!QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(secretValue).hasMatch()) {
        return {std::nullopt, QStringLiteral("--client-secret must be 64 lowercase hexadecimal characters")};
    }
    options.clientSecret = secretValue;
    options.otp = parser.value(otp);
    // The code stays text, so leading zeros count: 0123 is a valid code of four digits and differs
    // from 123.
    if (!QRegularExpression(QStringLiteral("^[0-9]{4,8}$")).match(options.otp).hasMatch()) {
        return {std::nullopt, QStringLiteral("--otp must be 4 to 8 digits")};
    }
    options.accessTtlSeconds = parser.value(ttl).toInt(&ok);
    if (!ok || options.accessTtlSeconds < 1) {
        return {std::nullopt, QStringLiteral("--access-ttl must be a positive number of seconds")};
    }
    options.reviewDelaySeconds = parser.value(review).toInt(&ok);
    // Zero is allowed here, unlike for the token lifetime above, which must be at least 1.
    if (!ok || options.reviewDelaySeconds < 0) {
        return {std::nullopt, QStringLiteral("--review-delay must be 0 or more seconds")};
    }
    // Without the option the field keeps -1, which scheduleStaffReply reads as off. A negative
    // number typed by the user is refused, so switching it off means leaving the option out.
    if (parser.isSet(staffReply)) {
        options.staffReplyDelaySeconds = parser.value(staffReply).toInt(&ok);
        if (!ok || options.staffReplyDelaySeconds < 0 || options.staffReplyDelaySeconds > 3600) {
            return {std::nullopt, QStringLiteral("--staff-reply-delay must be 0 to 3600 seconds")};
        }
    }
    options.reminderFixtures = parser.isSet(reminderFixtures);
    options.mediaCacheDir = parser.value(mediaCache);
    // The rate and the delay are read only when a seed is given; without --faults their values are
    // neither used nor checked.
    if (parser.isSet(faults)) {
        FaultOptions chosen;
        chosen.seed = parser.value(faults).toULongLong(&ok);
        if (!ok) {
            return {std::nullopt, QStringLiteral("--faults must be a whole number (the seed)")};
        }
        chosen.rate = parser.value(faultRate).toDouble(&ok);
        if (!ok || chosen.rate < 0 || chosen.rate > 1) {
            return {std::nullopt, QStringLiteral("--fault-rate must be a share from 0 to 1")};
        }
        const double delay = parser.value(faultDelay).toDouble(&ok);
        if (!ok || delay < 0 || delay > 3600) {
            return {std::nullopt, QStringLiteral("--fault-delay must be 0 to 3600 seconds")};
        }
        // Seconds may have a fraction: 0.5 becomes 500 ms. Anything below a millisecond is cut
        // off.
        chosen.delayMs = static_cast<int>(delay * 1000);
        options.faults = chosen;
    }
    return {options, {}};
}

} // namespace lms::dev
