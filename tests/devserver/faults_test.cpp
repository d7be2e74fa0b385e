/*
 * Starts the development server with fault injection and checks that a seed makes the faults
 * repeatable, that a plain run has none, and that the process survives while media ranges are
 * being broken. Evidence comes from two sides: the outcomes a client collects and the "fault "
 * lines in the server's log. Requests have to finish before takeLog() is called, because the log
 * is judged by what those requests provoked. The tests that need a real answer from a faulty
 * server ask again in loops with a fixed upper bound.
 */
#include "DevServerHarness.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace lms::test;

namespace {

// Seed and rate stay text because they go straight onto the server's command line; "0.6" aims at
// six faults in ten requests.
QStringList faultArgs(const QString &seed, const QString &rate)
{
    return {QStringLiteral("--faults"), seed, QStringLiteral("--fault-rate"), rate, QStringLiteral("--fault-delay"),
            QStringLiteral("0.2")};
}

// What a client saw of one answer: status, body and network error together.
QString outcomeOf(const Reply &reply)
{
    // Body and error are filled in by one two-argument arg() call, so a "%3" inside a body is not
    // mistaken for a placeholder. The cut at 200 counts bytes, not characters.
    return QStringLiteral("%1 %2 %3")
        .arg(reply.status)
        .arg(QString::fromUtf8(reply.body.left(200)), reply.networkError);
}

// The same unsigned-session request again and again: unfaulted, every answer is the same 401.
QStringList askRepeatedly(DevServerProcess &server, int times)
{
    // The client is not signed in at any point, so the requests do not differ and a changed
    // outcome points to a fault.
    TestClient client(server);
    QStringList outcomes;
    for (int i = 0; i < times; ++i) {
        outcomes << outcomeOf(client.send("GET", QStringLiteral("/api/catalog")));
    }
    return outcomes;
}

QStringList faultLines(const QByteArray &log)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(log).split(QLatin1Char('\n'))) {
        // The word has to open the line, so a log line that mentions a fault further in is left
        // out. Log order is kept, which lets two runs be compared entry by entry.
        if (line.startsWith(QLatin1String("fault "))) {
            lines << line;
        }
    }
    return lines;
}

// Signs in through a faulty server: each attempt is a few requests, some of which fail.
bool signInDespiteFaults(TestClient &client)
{
    // The bound keeps a server that fails too often from hanging the test. If two requests had to
    // succeed at a rate of 0.5, about one attempt in four would get through.
    for (int attempt = 0; attempt < 60; ++attempt) {
        // A token left by a half-finished attempt must not travel with the next one.
        client.accessToken.clear();
        try {
            if (client.signIn(QStringLiteral("09120000000"))) {
                return true;
            }
        } catch (const Json::exception &) {
            // An answer of the wrong shape: the next attempt starts over.
        }
    }
    return false;
}

} // namespace

TEST(DevServerFaults, SameSeedRepeatsTheSameFaultsAndADifferentSeedDoesNot)
{
    DevServerProcess first(faultArgs(QStringLiteral("7"), QStringLiteral("0.6")));
    DevServerProcess second(faultArgs(QStringLiteral("7"), QStringLiteral("0.6")));
    DevServerProcess other(faultArgs(QStringLiteral("8"), QStringLiteral("0.6")));
    ASSERT_TRUE(first.started()) << first.startError().toStdString();
    ASSERT_TRUE(second.started() && other.started());

    const QStringList seen = askRepeatedly(first, 40);
    EXPECT_EQ(askRepeatedly(second, 40), seen);
    // The lines are compared as text, so they may hold nothing that differs between two runs, such
    // as a port or a time.
    const QStringList firstFaults = faultLines(first.takeLog());
    EXPECT_EQ(faultLines(second.takeLog()), firstFaults);
    // The answers are dropped, since the log alone shows that seed 8 picks other faults.
    askRepeatedly(other, 40);
    EXPECT_NE(faultLines(other.takeLog()), firstFaults);

    // About six in ten requests fail, in several ways; the rest get the server's own answer.
    EXPECT_GE(firstFaults.size(), 15);
    // Forty requests at 0.6 give 24 faults on average; 15 and 35 leave room for the spread of a
    // single seed.
    EXPECT_LE(firstFaults.size(), 35);
    QSet<QString> kinds;
    static const QRegularExpression kind(QStringLiteral("^fault \\d+ of \\d+ requests: (\\S+) "));
    for (const QString &line : firstFaults) {
        kinds.insert(kind.match(line).captured(1));
    }
    EXPECT_GE(kinds.size(), 6) << QStringList(kinds.values()).join(QLatin1Char(' ')).toStdString();
    // The expected words, "request signature", must lie within the 200 bytes that outcomeOf()
    // keeps.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const QString &outcome) {
        return outcome.startsWith(QLatin1String("401 ")) && outcome.contains(QStringLiteral("امضای درخواست"));
    }));
}

TEST(DevServerFaults, NormalRunsAreUntouched)
{
    DevServerProcess server;
    ASSERT_TRUE(server.started()) << server.startError().toStdString();
    const QStringList seen = askRepeatedly(server, 10);
    // Ten outcomes that shrink to one set entry are identical in status, body and error.
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), 1);
    EXPECT_TRUE(faultLines(server.takeLog()).isEmpty());
}

TEST(DevServerFaults, ServerStaysUpWhileLessonMediaRangesAreBroken)
{
    DevServerProcess server(faultArgs(QStringLiteral("11"), QStringLiteral("0.5")));
    ASSERT_TRUE(server.started()) << server.startError().toStdString();
    TestClient client(server);
    ASSERT_TRUE(signInDespiteFaults(client));

    // An answer of the wrong shape is asked again, as a client would.
    qint64 lessonId = 0;
    for (int attempt = 0; attempt < 40 && lessonId == 0; ++attempt) {
        const Json catalog = client.send("GET", QStringLiteral("/api/catalog")).json();
        // at() throws on a missing key or a wrong type, which sends a broken answer to the catch
        // block; operator[] on a const value makes no such promise.
        try {
            for (const Json &course : catalog.at("data")) {
                if (course.at("has_purchase").get<bool>() && lessonId == 0) {
                    lessonId = course.at("fasls").at(0).at("lessons").at(0).at("id").get<qint64>();
                }
            }
        } catch (const Json::exception &) {
            // The exception may come from a later course, after an id was found; the reset makes
            // the loop fetch a complete catalogue again.
            lessonId = 0;
        }
    }
    ASSERT_NE(lessonId, 0);
    QString mediaPath;
    for (int attempt = 0; attempt < 40 && mediaPath.isEmpty(); ++attempt) {
        const Reply started
            = client.sendJson("POST", QStringLiteral("/api/lessons/%1/playback").arg(lessonId), Json::object());
        const Json body = started.json();
        // The order of the checks matters: the key must be known to exist before a const value is
        // indexed with it.
        if (started.status == 200 && body.is_object() && body.contains("media_url") && body["media_url"].is_string()) {
            mediaPath = QUrl(QString::fromStdString(body["media_url"].get<std::string>())).path();
        }
    }
    ASSERT_FALSE(mediaPath.isEmpty());

    // The first 256 KiB again and again, as a player reopening the lesson would.
    int whole = 0;
    for (int i = 0; i < 40; ++i) {
        // Both ends of a byte range are inclusive, so 0-262143 is 262144 bytes.
        const Reply range = client.send("GET", mediaPath, {}, {}, {{"Range", "bytes=0-262143"}});
        // Status and length are both checked, because a body cut short can still come with a 206.
        whole += range.status == 206 && range.body.size() == 262144 ? 1 : 0;
    }
    // At 0.5 about twenty of the forty should arrive whole. More than five shows that media still
    // gets through, fewer than forty that at least one was broken.
    EXPECT_GT(whole, 5);
    EXPECT_LT(whole, 40);
    EXPECT_TRUE(server.running());
    const QByteArray log = server.takeLog();
    EXPECT_TRUE(log.contains("/media")) << log.toStdString();
}
