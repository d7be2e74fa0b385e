#pragma once

#include "AppExport.h"
#include "records/SupportRecords.h"
#include "support/voice/VoiceClipPlayer.h"

#include <QAbstractListModel>
#include <QHash>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace lms {

// The messages of one conversation as bubbles, in the server's order.
class LMS_APP_EXPORT TicketMessageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the conversation page")

public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        IsStaffRole,
        AuthorRole,
        TimeTextRole,
        BodyRole,
        IsVoiceRole,
        VoiceTextRole,
        DurationMsRole,
        DurationTextRole,
        AccessibleNameRole
    };

    // Makes the player of one voice message (by its id), owned by this model.
    using PlayerFactory = std::function<VoiceClipPlayer *(qint64 messageId, QObject *parent)>;

    explicit TicketMessageListModel(PlayerFactory players = {}, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // A voice message keeps its player across reloads, so a clip that plays goes on playing.
    void show(QList<SupportMessage> messages);
    [[nodiscard]] const QList<SupportMessage> &messages() const { return m_messages; }
    // None for a text message or when no players are made.
    Q_INVOKABLE lms::VoiceClipPlayer *playerAt(int row) const;

    static bool isVoice(const SupportMessage &message);

private:
    PlayerFactory m_makePlayer;
    QList<SupportMessage> m_messages;
    QHash<qint64, VoiceClipPlayer *> m_players;
};

} // namespace lms
