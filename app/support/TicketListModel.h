/*
 * Holds the ticket list that a QML view reads row by row through roles; `show` is the one way to
 * replace it.
 */
#pragma once

#include "AppExport.h"
#include "records/SupportRecords.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace lms {

// The ticket cards of the box, in the server's order.
class LMS_APP_EXPORT TicketListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the ticket box")

public:
    enum Role {
        TicketIdRole = Qt::UserRole + 1,
        SubjectRole,
        StatusLabelRole,
        StatusColorRole,
        UnreadRole,
        MetaLineRole,
        AccessibleNameRole
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The same ids in the same order give one `dataChanged` over all rows; otherwise, and whenever
    // the old list was empty, the model resets.
    void show(QList<SupportTicket> tickets);
    [[nodiscard]] const QList<SupportTicket> &tickets() const { return m_tickets; }

private:
    QList<SupportTicket> m_tickets;
};

} // namespace lms
