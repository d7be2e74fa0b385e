#pragma once

#include "records/SupportRecords.h"
#include "startup/AppExport.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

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

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void show(QList<SupportMessage> messages);
    [[nodiscard]] const QList<SupportMessage> &messages() const { return m_messages; }

    static bool isVoice(const SupportMessage &message);

private:
    QList<SupportMessage> m_messages;
};

} // namespace lms
