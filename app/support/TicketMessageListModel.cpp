/*
 * Turns a conversation's messages into rows for QML and keeps one clip player per voice message.
 * `show` swaps in a new list and matches the existing players to it by message id; `playerAt` then
 * goes from row to id to player. Role texts are formed on each `data` call, so nothing but the
 * messages and players is stored.
 */
#include "support/TicketMessageListModel.h"

#include "formats/JalaliFormat.h"
#include "support/SupportTexts.h"
#include "support/voice/VoiceClipPlayer.h"

namespace lms {

TicketMessageListModel::TicketMessageListModel(PlayerFactory players, QObject *parent)
    : QAbstractListModel(parent), m_makePlayer(std::move(players))
{
}

VoiceClipPlayer *TicketMessageListModel::playerAt(int row) const
{
    if (row < 0 || row >= m_messages.size()) {
        return nullptr;
    }
    // The map is keyed by id, so a player is still found after its message has moved to another
    // row.
    return m_players.value(m_messages.at(row).id, nullptr);
}

bool TicketMessageListModel::isVoice(const SupportMessage &message)
{
    // Either sign is enough: a message of another kind still counts as voice when `hasVoice` is
    // set.
    return message.kind == QLatin1String("voice") || message.hasVoice;
}

int TicketMessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_messages.size());
}

QVariant TicketMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_messages.size()) {
        return {};
    }
    const SupportMessage &message = m_messages.at(index.row());
    const QString time = message.createdAt ? JalaliFormat::fromIso(*message.createdAt) : QString();
    switch (role) {
    case MessageIdRole:
        return message.id;
    case IsStaffRole:
        return message.isStaff;
    case AuthorRole:
        return SupportTexts::authorLabel(message);
    case TimeTextRole:
        return time;
    case BodyRole:
        return message.body;
    case IsVoiceRole:
        return isVoice(message);
    case VoiceTextRole:
        return SupportTexts::voiceFallback(message.body);
    case DurationMsRole:
        // An absent duration reads as 0 here, while the duration text below gets the optional
        // itself.
        return message.voiceDurationMs.value_or(0);
    case DurationTextRole:
        return SupportTexts::clipLength(message.voiceDurationMs);
    case AccessibleNameRole: {
        const QString content = isVoice(message)
            ? QStringLiteral("%1، %2").arg(SupportTexts::voiceFallback(message.body),
                                           SupportTexts::clipLength(message.voiceDurationMs))
            : message.body;
        return QStringLiteral("%1، %2: %3").arg(SupportTexts::authorLabel(message), time, content);
    }

    default:
        return {};
    }
}

QHash<int, QByteArray> TicketMessageListModel::roleNames() const
{
    return {{MessageIdRole, "messageId"},
            {IsStaffRole, "isStaff"},
            {AuthorRole, "author"},
            {TimeTextRole, "timeText"},
            {BodyRole, "body"},
            {IsVoiceRole, "isVoice"},
            {VoiceTextRole, "voiceText"},
            {DurationMsRole, "durationMs"},
            {DurationTextRole, "durationText"},
            {AccessibleNameRole, "accessibleName"}};
}

void TicketMessageListModel::show(QList<SupportMessage> messages)
{
    beginResetModel();
    m_messages = std::move(messages);
    QHash<qint64, VoiceClipPlayer *> kept;
    if (m_makePlayer) {
        for (const SupportMessage &message : m_messages) {
            // A repeated id shares the first player; making a second would overwrite the first in
            // `kept` and lose track of it.
            if (!isVoice(message) || kept.contains(message.id)) {
                continue;
            }
            // `take` removes the player from the old map, so what is left there has no message any
            // more. With players for 1 and 2 and new voice messages 2 and 3, 2 is moved, 3 is made
            // and 1 is left.
            VoiceClipPlayer *player = m_players.take(message.id);
            kept.insert(message.id, player != nullptr ? player : m_makePlayer(message.id, this));
        }
    }
    // Players of messages that are gone go with them.
    for (VoiceClipPlayer *gone : std::as_const(m_players)) {
        gone->deleteLater();
    }
    // Done before the reset ends, because views read the rows again at that point and may ask for
    // players.
    m_players = std::move(kept);
    endResetModel();
}

} // namespace lms
