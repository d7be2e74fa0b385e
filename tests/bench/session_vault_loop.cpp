// The session in the vault under kill -9 (run by tests/bench/vault_kill_loop).
//   session_vault_loop write FIRST   stores the session of round FIRST, FIRST+1, ... until killed,
//                                    printing each round once all of its credentials are written
//   session_vault_loop check ACKED   reads the session back as a start-up would; exits 0 when
//                                    every credential is there, decodes and is from round ACKED
//                                    or later (prints the last round stored whole), else 1
//                                    with the reason
// The vault lives under HOME, as the client's does.
#include "records/AccountRecords.h"
#include "storage/AppSecrets.h"
#include "storage/TokenStore.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

namespace {

QString roundOf(const std::optional<QString> &value, const QString &prefix)
{
    static const QRegularExpression shape(QStringLiteral("^([a-z]+)-(\\d+)-[0-9a-f]{32}$"));
    const auto match = shape.match(value.value_or(QString()));
    return match.hasMatch() && match.captured(1) == prefix ? match.captured(2) : QString();
}

QString credential(const char *prefix, qint64 round)
{
    // Long enough to be like the real thing, marked with its round.
    return QStringLiteral("%1-%2-%3")
        .arg(QLatin1String(prefix))
        .arg(round)
        .arg(QString::number(static_cast<quint64>(round) * 2654435761ULL, 16)
                 .rightJustified(32, QLatin1Char('0'))
                 .right(32));
}

int write(lms::TokenStore &tokens, qint64 first)
{
    for (qint64 round = first;; ++round) {
        // As a sign-in saves them: the credentials together, then the user the server confirmed.
        QCoro::waitFor(
            tokens.saveSession(credential("access", round), credential("refresh", round), credential("gate", round)));
        lms::UserAccount user;
        user.id = round;
        user.name = QStringLiteral("دانشجوی نمونه");
        user.phone = QStringLiteral("09120000000");
        QCoro::waitFor(tokens.saveLastUser(QString::fromStdString(user.toJson().dump())));
        std::printf("%lld\n", static_cast<long long>(round));
        std::fflush(stdout);
    }
}

int check(lms::TokenStore &tokens, qint64 acked)
{
    const QString access = roundOf(QCoro::waitFor(tokens.readToken()), QStringLiteral("access"));
    const QString refresh = roundOf(QCoro::waitFor(tokens.readRefreshToken()), QStringLiteral("refresh"));
    const QString gate = roundOf(QCoro::waitFor(tokens.readGateSecret()), QStringLiteral("gate"));
    const std::optional<QString> userJson = QCoro::waitFor(tokens.readLastUser());
    if (access.isEmpty() || refresh.isEmpty() || gate.isEmpty() || !userJson) {
        std::printf("unreadable: access %s, refresh %s, gate %s, user %s\n", access.isEmpty() ? "missing" : "ok",
                    refresh.isEmpty() ? "missing" : "ok", gate.isEmpty() ? "missing" : "ok",
                    userJson ? "ok" : "missing");
        return 1;
    }
    qint64 userRound = -1;
    try {
        userRound = lms::UserAccount::fromJson(lms::Json::parse(userJson->toStdString())).id;
    } catch (const std::exception &error) {
        std::printf("unreadable: the last user does not decode (%s)\n", error.what());
        return 1;
    }
    // The credentials of a round are one write: they always share their round. The last user is
    // saved after them, so a kill may fall between: it is one round behind at most. None is older
    // than the last round the writer saw completed.
    const qint64 rounds[] = {access.toLongLong(), refresh.toLongLong(), gate.toLongLong(), userRound};
    for (const qint64 round : rounds) {
        if (round < acked) {
            std::printf("lost: a credential of round %lld after round %lld was completed\n",
                        static_cast<long long>(round), static_cast<long long>(acked));
            return 1;
        }
    }
    if (rounds[1] != rounds[0] || rounds[2] != rounds[0]) {
        std::printf("mixed: access of round %lld, refresh of round %lld, gate of round %lld\n",
                    static_cast<long long>(rounds[0]), static_cast<long long>(rounds[1]),
                    static_cast<long long>(rounds[2]));
        return 1;
    }
    if (rounds[0] - rounds[3] > 1 || rounds[0] < rounds[3]) {
        std::printf("mixed: access of round %lld, last user of round %lld\n", static_cast<long long>(rounds[0]),
                    static_cast<long long>(rounds[3]));
        return 1;
    }
    // The last round stored whole: the next writer goes on after it.
    std::printf("%lld\n", static_cast<long long>(*std::min_element(std::begin(rounds), std::end(rounds))));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    const qint64 number = args.size() == 3 ? args.at(2).toLongLong(&ok) : 0;
    if (!ok || (args.at(1) != QLatin1String("write") && args.at(1) != QLatin1String("check"))) {
        std::fprintf(stderr, "usage: session_vault_loop write FIRST | check ACKED\n");
        return 2;
    }
    lms::TokenStore tokens(lms::AppSecrets::instance());
    return args.at(1) == QLatin1String("write") ? write(tokens, number) : check(tokens, number);
}
