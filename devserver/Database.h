#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

// The server's state in one SQLite file. Every statement is prepared with bound values:
// nothing a client sends ever becomes part of SQL text.
namespace lms::dev {

using Row = QVariantMap;

class Database {
public:
    explicit Database(const QString &filePath);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    void createSchema();
    bool isEmpty();

    QSqlQuery exec(const QString &sql, const QVariantList &binds = {});
    std::optional<Row> one(const QString &sql, const QVariantList &binds = {});
    QList<Row> all(const QString &sql, const QVariantList &binds = {});
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    qint64 insert(const QString &sql, const QVariantList &binds = {});
    // Runs fn inside one transaction: all of its writes land, or none.
    void transaction(const std::function<void()> &fn);

private:
    QString m_connection;
    QSqlDatabase m_db;
};

} // namespace lms::dev
