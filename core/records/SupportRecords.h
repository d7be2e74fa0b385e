/*
 * Value records for a support conversation: a ticket owns its messages by value, so copying a
 * ticket carries the whole list along. Both are filled by their fromJson functions.
 */
#pragma once

#include "text/JsonValues.h"

#include <QList>
#include <QString>

#include <optional>

namespace lms {

struct SupportMessage {
    qint64 id = 0;
    QString kind = QStringLiteral("text");
    QString body;
    bool hasVoice = false;
    // Unset when no duration was read, which is different from a duration of 0.
    std::optional<qint64> voiceDurationMs;
    bool isStaff = false;
    std::optional<QString> userName;
    std::optional<QString> createdAt;

    static SupportMessage fromJson(const Json &json);
};

struct SupportTicket {
    qint64 id = 0;
    QString subject;
    QString status = QStringLiteral("open");
    std::optional<QString> courseTitle;
    // Excerpt of the last message.
    std::optional<QString> preview;
    bool isUnread = false;
    QList<SupportMessage> messages;

    static SupportTicket fromJson(const Json &json);
};

} // namespace lms
