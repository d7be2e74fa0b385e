#pragma once

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>

namespace lms::test {

// Runs `work` on the embedded server's own database, as the platform's staff would act on it.
inline bool onServerDatabase(const QString &dataDir, const std::function<bool(QSqlQuery &)> &work)
{
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tickets-test"));
        db.setDatabaseName(dataDir + QStringLiteral("/platform.sqlite"));
        if (db.open()) {
            QSqlQuery query(db);
            done = work(query);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tickets-test"));
    return done;
}

// A staff reply on a ticket: the ticket becomes answered and unread for its student.
inline bool addStaffReply(const QString &dataDir, qint64 ticketId, const QString &body)
{
    return onServerDatabase(dataDir, [&](QSqlQuery &query) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        query.prepare(QStringLiteral("INSERT INTO ticket_messages (ticket_id, is_staff, staff_name, body, created_at) "
                                     "VALUES (?, 1, 'پشتیبانی ترنیک', ?, ?)"));
        query.addBindValue(ticketId);
        query.addBindValue(body);
        query.addBindValue(now);
        if (!query.exec()) {
            return false;
        }
        query.prepare(
            QStringLiteral("UPDATE tickets SET status = 'answered', is_unread = 1, updated_at = ? WHERE id = ?"));
        query.addBindValue(now);
        query.addBindValue(ticketId);
        return query.exec();
    });
}

// A ticket staff opened for a student, with one staff message, unread.
inline qint64 addStaffTicket(const QString &dataDir, qint64 userId, const QString &subject)
{
    qint64 id = 0;
    onServerDatabase(dataDir, [&](QSqlQuery &query) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        query.prepare(
            QStringLiteral("INSERT INTO tickets (user_id, subject, status, is_unread, created_at, updated_at) "
                           "VALUES (?, ?, 'answered', 1, ?, ?)"));
        query.addBindValue(userId);
        query.addBindValue(subject);
        query.addBindValue(now);
        query.addBindValue(now);
        if (!query.exec()) {
            return false;
        }
        id = query.lastInsertId().toLongLong();
        return true;
    });
    if (id > 0) {
        addStaffReply(dataDir, id, QStringLiteral("سلام، لطفاً مدارک را بفرستید."));
    }
    return id;
}

inline qint64 serverTicketCount(const QString &dataDir)
{
    qint64 count = -1;
    onServerDatabase(dataDir, [&](QSqlQuery &query) {
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM tickets")) || !query.next()) {
            return false;
        }
        count = query.value(0).toLongLong();
        return true;
    });
    return count;
}

// A short, complete 16-bit mono WAV clip: what the recorder leaves behind.
inline bool writeWavClip(const QString &path, int milliseconds)
{
    const int rate = 8000;
    const int samples = rate * milliseconds / 1000;
    QByteArray pcm(samples * 2, '\0');
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    QByteArray wav = "RIFF" + le32(static_cast<quint32>(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
        + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(static_cast<quint32>(pcm.size())) + pcm;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

} // namespace lms::test
