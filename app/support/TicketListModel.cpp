#include "support/TicketListModel.h"

#include "support/SupportTexts.h"

#include <algorithm>

namespace lms {

int TicketListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_tickets.size());
}

QVariant TicketListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_tickets.size()) {
        return {};
    }
    const SupportTicket &ticket = m_tickets.at(index.row());
    switch (role) {
    case TicketIdRole:
        return ticket.id;
    case SubjectRole:
        return ticket.subject;
    case StatusLabelRole:
        return TicketStatus::label(ticket.status);
    case StatusColorRole:
        return TicketStatus::color(ticket.status);
    case UnreadRole:
        return ticket.isUnread;
    case MetaLineRole:
        return SupportTexts::metaLine(ticket);
    case AccessibleNameRole:
        return QStringLiteral("تیکت %1، %2").arg(ticket.subject, SupportTexts::metaLine(ticket));
    default:
        return {};
    }
}

QHash<int, QByteArray> TicketListModel::roleNames() const
{
    return {{TicketIdRole, "ticketId"},
            {SubjectRole, "subject"},
            {StatusLabelRole, "statusLabel"},
            {StatusColorRole, "statusColor"},
            {UnreadRole, "unread"},
            {MetaLineRole, "metaLine"},
            {AccessibleNameRole, "accessibleName"}};
}

void TicketListModel::show(QList<SupportTicket> tickets)
{
    // The box refreshes itself every little while. When the same tickets come back in the same
    // order the rows are updated where they stand, so the card the keyboard is on keeps it; a
    // list of another shape is laid out anew.
    const bool sameRows = !m_tickets.isEmpty() && tickets.size() == m_tickets.size()
        && std::equal(tickets.cbegin(), tickets.cend(), m_tickets.cbegin(),
                      [](const SupportTicket &a, const SupportTicket &b) { return a.id == b.id; });
    if (sameRows) {
        m_tickets = std::move(tickets);
        emit dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    beginResetModel();
    m_tickets = std::move(tickets);
    endResetModel();
}

} // namespace lms
