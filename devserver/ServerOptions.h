#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lms::dev {

// A share of API requests answered with failures, chosen from the seed (see FaultInjector).
struct FaultOptions {
    quint64 seed = 0;
    double rate = 0.2;
    int delayMs = 20000; // the silence before a slow first byte
};

struct ServerOptions {
    quint16 port = 8443;
    QString bind = QStringLiteral("localhost");
    QString dataDir;
    QString certFile;
    QString keyFile;
    QString clientSecret; // the install secret, as text
    QString otp = QStringLiteral("12345");
    int accessTtlSeconds = 900;
    int reviewDelaySeconds = 20;
    // Tests only: support answers every message of a student this many seconds later (off when
    // negative), and the demo student gets a meeting and instalments that reminders fire on.
    int staffReplyDelaySeconds = -1;
    bool reminderFixtures = false;
    QString mediaCacheDir; // prebuilt lesson media copied into the data dir when present
    QString fontDir; // Vazirmatn for generated covers and PDFs
    std::optional<FaultOptions> faults;
};

// Parses the command line; answers the options, or an error text for the console.
struct ParsedOptions {
    std::optional<ServerOptions> options;
    QString error;
    bool prepareMediaOnly = false;
};

ParsedOptions parseOptions(const QStringList &arguments);

} // namespace lms::dev
