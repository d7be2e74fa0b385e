#pragma once

#include "crypto/Crypto.h"
#include "storage/AppSecrets.h"
#include "text/JsonValues.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <exception>
#include <map>
#include <sys/stat.h>

namespace lms::test {

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Permission bits of the file, 0 when it cannot be looked at.
inline unsigned modeOf(const QString &path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 07777;
}

// Every file in the folder (temporary files included) with its permission bits.
inline std::map<QString, unsigned> modesIn(const QString &folder)
{
    std::map<QString, unsigned> modes;
    const auto entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : entries) {
        modes[name] = modeOf(folder + QLatin1Char('/') + name);
    }
    return modes;
}

// The error a task ends with, or null. QCoro::waitFor never returns for a task that throws.
inline std::exception_ptr failureOf(QCoro::Task<void> &task)
{
    std::exception_ptr failure;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
    }());
    return failure;
}

inline Json parse(const QByteArray &bytes)
{
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

// The vault key as its key file spells it.
inline QByteArray keyOf(const AppSecrets &vault)
{
    return *crypto::fromHex(readBytes(vault.keyFile()).trimmed());
}

// Opens a sealed vault file with the given key, independently of the vault's own reader.
inline Json openSealed(const Json &file, const QByteArray &key)
{
    const auto nonce = crypto::fromHex(QByteArray::fromStdString(file.at("n").get<std::string>()));
    const auto data = crypto::fromHex(QByteArray::fromStdString(file.at("c").get<std::string>()));
    const auto plain = crypto::aes256GcmOpen(key, *nonce, *data);
    if (!plain) {
        throw std::runtime_error("authentication failed");
    }
    return parse(*plain);
}

// The entries of the vault's file, opened with its key file.
inline Json storedEntries(const AppSecrets &vault)
{
    return openSealed(parse(readBytes(vault.vaultFile())), keyOf(vault));
}

} // namespace lms::test
