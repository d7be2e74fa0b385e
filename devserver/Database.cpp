/*
 * Wraps one SQLite connection so that callers get rows as name-to-value maps and failures as
 * exceptions. The statements meet in exec, which prepares, binds and runs; one, all, scalar and
 * insert differ only in what they take from the finished query. Opening a Database sets the
 * connection's options but creates no tables, so createSchema has to run before anything that
 * reads them, isEmpty included. Writes that belong together go through transaction, which rolls
 * back when its callback throws, and exec's exceptions are what trigger that.
 */
#include "Database.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

#include <stdexcept>

namespace lms::dev {

namespace {

// One statement per entry, because the SQLite driver refuses several in a single prepared query.
// IF NOT EXISTS lets the list run again on an existing file, but it also means that a column added
// here does not reach a table that is already there. Flags are INTEGER 0 or 1. Uniqueness rules
// such as the one on call_bookings (course_id, starts_at) are enforced by SQLite itself, so a
// second booking of the same slot surfaces as an exception from exec.
const char *const kSchema[] = {
    R"(CREATE TABLE IF NOT EXISTS users (
        id INTEGER PRIMARY KEY, phone TEXT NOT NULL UNIQUE, name TEXT NOT NULL DEFAULT '',
        national_id TEXT, role TEXT NOT NULL DEFAULT 'student', avatar_file TEXT,
        created_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS auth_sessions (
        id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id),
        access_token TEXT NOT NULL UNIQUE, access_expires_at INTEGER NOT NULL,
        refresh_token TEXT NOT NULL UNIQUE, refresh_expires_at INTEGER NOT NULL,
        gate_secret TEXT NOT NULL, revoked INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS nonces (nonce TEXT PRIMARY KEY, seen_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS courses (
        id INTEGER PRIMARY KEY, title TEXT NOT NULL, description TEXT NOT NULL,
        price_toman INTEGER NOT NULL, allow_four_installments INTEGER NOT NULL DEFAULT 0,
        is_published INTEGER NOT NULL DEFAULT 1, cover_file TEXT, search_index TEXT NOT NULL DEFAULT '',
        sort_order INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS fasls (
        id INTEGER PRIMARY KEY, course_id INTEGER NOT NULL REFERENCES courses(id),
        sort_order INTEGER NOT NULL, title TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', cover_file TEXT))",
    R"(CREATE TABLE IF NOT EXISTS lessons (
        id INTEGER PRIMARY KEY, fasl_id INTEGER NOT NULL REFERENCES fasls(id),
        sort_order INTEGER NOT NULL, title TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',
        duration_seconds INTEGER NOT NULL DEFAULT 0, media_file TEXT, is_mpeg_ts INTEGER NOT NULL DEFAULT 1,
        is_free INTEGER NOT NULL DEFAULT 0, needs_full_payment INTEGER NOT NULL DEFAULT 0,
        chunk_count INTEGER NOT NULL DEFAULT 0, cover_file TEXT))",
    R"(CREATE TABLE IF NOT EXISTS lesson_progress (
        user_id INTEGER NOT NULL, lesson_id INTEGER NOT NULL, position_seconds INTEGER NOT NULL DEFAULT 0,
        completed INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL, PRIMARY KEY (user_id, lesson_id)))",
    R"(CREATE TABLE IF NOT EXISTS watch_days (
        user_id INTEGER NOT NULL, lesson_id INTEGER NOT NULL, day TEXT NOT NULL, seconds INTEGER NOT NULL,
        PRIMARY KEY (user_id, lesson_id, day)))",
    R"(CREATE TABLE IF NOT EXISTS bookmarks (
        id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, kind TEXT NOT NULL, course_id INTEGER NOT NULL,
        fasl_id INTEGER, lesson_id INTEGER, position_seconds INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS notes (
        id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, lesson_id INTEGER NOT NULL,
        position_seconds INTEGER NOT NULL, body TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS pdfs (
        id INTEGER PRIMARY KEY, course_id INTEGER NOT NULL, title TEXT NOT NULL, file TEXT NOT NULL,
        is_protected INTEGER NOT NULL DEFAULT 0, sort_order INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS pdf_links (
        token TEXT PRIMARY KEY, pdf_id INTEGER NOT NULL, user_id INTEGER NOT NULL, expires_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS call_bookings (
        id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, course_id INTEGER NOT NULL, starts_at TEXT NOT NULL,
        ends_at TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'scheduled', student_note TEXT,
        created_at INTEGER NOT NULL, UNIQUE (course_id, starts_at)))",
    R"(CREATE TABLE IF NOT EXISTS meetings (
        id INTEGER PRIMARY KEY, course_id INTEGER, title TEXT NOT NULL, description TEXT NOT NULL,
        meeting_url TEXT NOT NULL, starts_at INTEGER NOT NULL, ends_at INTEGER NOT NULL,
        is_cancelled INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS playback_sessions (
        token TEXT PRIMARY KEY, user_id INTEGER NOT NULL, lesson_id INTEGER NOT NULL,
        created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL, last_seen_at INTEGER NOT NULL,
        played_seconds INTEGER NOT NULL DEFAULT 0, is_prefetch INTEGER NOT NULL DEFAULT 0,
        ended INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE IF NOT EXISTS coupons (
        code TEXT PRIMARY KEY, title TEXT NOT NULL, percent INTEGER NOT NULL DEFAULT 0,
        amount_toman INTEGER NOT NULL DEFAULT 0, course_id INTEGER, active INTEGER NOT NULL DEFAULT 1))",
    R"(CREATE TABLE IF NOT EXISTS purchases (
        id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, course_id INTEGER NOT NULL,
        status TEXT NOT NULL, source TEXT NOT NULL, reserve_status TEXT,
        original_amount_toman INTEGER NOT NULL, discount_toman INTEGER NOT NULL, amount_toman INTEGER NOT NULL,
        coupon_code TEXT, plan_months INTEGER NOT NULL, ref_id TEXT, authority TEXT,
        payment_info TEXT, review_due_at INTEGER, paid_at INTEGER, created_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS installments (
        id INTEGER PRIMARY KEY, purchase_id INTEGER NOT NULL REFERENCES purchases(id), sequence INTEGER NOT NULL,
        amount_toman INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'pending', due_at INTEGER NOT NULL,
        paid_at INTEGER, extended_at INTEGER, ref_id TEXT, authority TEXT, payment_info TEXT, review_due_at INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS gateway_payments (
        authority TEXT PRIMARY KEY, purchase_id INTEGER NOT NULL, installment_id INTEGER NOT NULL,
        amount_toman INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'pending', created_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS tickets (
        id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, course_id INTEGER, subject TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'open', is_unread INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS ticket_messages (
        id INTEGER PRIMARY KEY, ticket_id INTEGER NOT NULL REFERENCES tickets(id), user_id INTEGER,
        is_staff INTEGER NOT NULL DEFAULT 0, staff_name TEXT, kind TEXT NOT NULL DEFAULT 'text',
        body TEXT NOT NULL DEFAULT '', voice_file TEXT, voice_mime TEXT, voice_duration_ms INTEGER,
        voice_bytes INTEGER, created_at INTEGER NOT NULL))",
    "CREATE INDEX IF NOT EXISTS idx_purchases_user ON purchases(user_id, course_id)",
    "CREATE INDEX IF NOT EXISTS idx_installments_purchase ON installments(purchase_id)",
    "CREATE INDEX IF NOT EXISTS idx_nonces_seen ON nonces(seen_at)",
    "CREATE INDEX IF NOT EXISTS idx_messages_ticket ON ticket_messages(ticket_id)",
};

// Being noreturn, it lets callers carry on after a check without a return of their own. The
// message joins the failed step and the driver's text.
[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw std::runtime_error((what + QStringLiteral(": ") + error.text()).toStdString());
}

// The query must stand on a row, so next() has to have succeeded first. When two result columns
// share a name the later one wins, which is why joins need aliases.
Row toRow(const QSqlQuery &query)
{
    Row row;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        row.insert(record.fieldName(i), query.value(i));
    }
    return row;
}

} // namespace

// Qt keeps connections in a process-wide registry by name, and adding a name twice replaces the
// earlier connection. A fresh UUID lets several Database objects exist side by side. Qt also ties
// a connection to the thread that created it, so an instance must be used from that thread.
Database::Database(const QString &filePath)
    : m_connection(QStringLiteral("devserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(filePath);
    if (!m_db.open()) {
        fail(QStringLiteral("open database"), m_db.lastError());
    }
    // With a write-ahead log, readers can go on while a write is in progress. The mode is stored
    // in the file, and SQLite keeps extra -wal and -shm files beside it while it is in use.
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // In WAL mode this syncs less often: a power cut may lose the latest commits but does not
    // corrupt the file.
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // SQLite leaves foreign keys unenforced by default and the setting belongs to the connection,
    // so without this line the REFERENCES clauses in the schema would have no effect. It is
    // ignored inside a transaction, so it has to be set out here.
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
}

Database::~Database()
{
    m_db.close();
    // The member handle must be dropped before removeDatabase, which otherwise warns that the
    // connection is still in use. For the same reason no query returned by exec may outlive this
    // object.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

void Database::createSchema()
{
    // SQLite can roll back CREATE statements, so a failure midway leaves the file as it was before
    // the call.
    transaction([this] {
        for (const char *statement : kSchema) {
            exec(QString::fromUtf8(statement));
        }
    });
}

// Only courses are counted: a file that holds users but no course still reports empty.
bool Database::isEmpty()
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM courses")).toLongLong() == 0;
}

// Values are bound by position, so binds must follow the order of the question marks in the SQL.
// The returned query stands before its first row and needs next() before values are read.
QSqlQuery Database::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(m_db);
    if (!query.prepare(sql)) {
        // Only the first 60 characters of the SQL go into the message, and the bound values stay
        // out of it.
        fail(QStringLiteral("prepare ") + sql.left(60), query.lastError());
    }
    for (const QVariant &value : binds) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        fail(QStringLiteral("exec ") + sql.left(60), query.lastError());
    }
    return query;
}

// Further rows are ignored, so a query that may match several needs an ORDER BY to give a definite
// answer.
std::optional<Row> Database::one(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = exec(sql, binds);
    if (!query.next()) {
        return std::nullopt;
    }
    return toRow(query);
}

// Rows are copied out before returning, so callers can run other statements while looping over the
// result, as courseJson does with its nested queries.
QList<Row> Database::all(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = exec(sql, binds);
    QList<Row> rows;
    while (query.next()) {
        rows.append(toRow(query));
    }
    return rows;
}

// Without a row the result is an invalid QVariant, which converts to 0 or an empty string; callers
// who must tell the two apart should test isValid().
QVariant Database::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query = exec(sql, binds);
    return query.next() ? query.value(0) : QVariant();
}

// The returned rowid equals the id column in tables with an INTEGER PRIMARY KEY. A statement that
// inserts nothing, such as an ignored duplicate, leaves SQLite's last id from an earlier insert in
// place.
qint64 Database::insert(const QString &sql, const QVariantList &binds)
{
    return exec(sql, binds).lastInsertId().toLongLong();
}

// Calls cannot be nested: SQLite refuses a second BEGIN, the inner call throws, and unless fn
// catches that, the outer work is rolled back too. A normal return means the commit succeeded.
void Database::transaction(const std::function<void()> &fn)
{
    if (!m_db.transaction()) {
        fail(QStringLiteral("begin"), m_db.lastError());
    }
    try {
        fn();
    } catch (...) {
        m_db.rollback();
        throw;
    }
    if (!m_db.commit()) {
        fail(QStringLiteral("commit"), m_db.lastError());
    }
}

} // namespace lms::dev
