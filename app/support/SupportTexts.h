#pragma once

#include "AppExport.h"
#include "records/SupportRecords.h"

#include <QList>
#include <QString>

#include <optional>

namespace lms {

// How a ticket's status reads and what the student may still do with it.
namespace TicketStatus {
// "open" and any status the client does not know read as open.
LMS_APP_EXPORT QString label(const QString &status);
// The status colour as "#RRGGBB".
LMS_APP_EXPORT QString color(const QString &status);
// A ticket that is neither closed nor archived takes replies and can be closed or archived.
LMS_APP_EXPORT bool canBeAnswered(const QString &status);
} // namespace TicketStatus

// One of the ticket box's filters: what it asks the server for and what it keeps.
struct TicketFilter {
    QString key;
    QString label;
    std::optional<QString> requestStatus;
    bool keepsOnlyActive = false;
};

LMS_APP_EXPORT const QList<TicketFilter> &ticketFilters();
// The tickets of the server's answer that `filter` shows, in the server's order.
LMS_APP_EXPORT QList<SupportTicket> keptByFilter(const TicketFilter &filter, QList<SupportTicket> tickets);

namespace SupportTexts {
// The grey line under a ticket's subject: new-message mark, status, course and preview.
LMS_APP_EXPORT QString metaLine(const SupportTicket &ticket);
// "2:05" for a voice clip's length; "0:00" for none or a negative length.
LMS_APP_EXPORT QString clipLength(std::optional<qint64> durationMs);
// What a voice message shows where no player is given.
LMS_APP_EXPORT QString voiceFallback(const QString &body);
LMS_APP_EXPORT QString authorLabel(const SupportMessage &message);
} // namespace SupportTexts

} // namespace lms
