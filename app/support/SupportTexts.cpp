/*
 * Supplies the wording, colours and filter rules for tickets and their messages. The functions
 * keep no state apart from one static filter table, and compare status strings exactly, including
 * case. A ticket list is narrowed in two steps: a filter's requestStatus goes to the server, then
 * keptByFilter() goes over the answer.
 */
#include "support/SupportTexts.h"

#include <QStringList>

namespace lms {

namespace TicketStatus {

QString label(const QString &status)
{
    if (status == QLatin1String("answered")) {
        return QStringLiteral("پاسخ‌داده‌شده");
    }
    if (status == QLatin1String("closed")) {
        return QStringLiteral("بسته‌شده");
    }
    if (status == QLatin1String("archived")) {
        return QStringLiteral("بایگانی");
    }
    return QStringLiteral("باز");
}

QString color(const QString &status)
{
    if (status == QLatin1String("answered")) {
        return QStringLiteral("#1294F2");
    }
    if (status == QLatin1String("closed")) {
        return QStringLiteral("#6B7280");
    }
    if (status == QLatin1String("archived")) {
        return QStringLiteral("#7C6F64");
    }
    return QStringLiteral("#22C55E");
}

bool canBeAnswered(const QString &status)
{
    // Names the statuses that shut a ticket, so an unknown one can be answered, in line with
    // label() reading it as open.
    return status != QLatin1String("closed") && status != QLatin1String("archived");
}

} // namespace TicketStatus

const QList<TicketFilter> &ticketFilters()
{
    // The order matters: the support page falls back to the first entry for an unknown key.
    // "active" and "all" both request no status and differ only in the last flag, which makes
    // keptByFilter() drop tickets locally.
    static const QList<TicketFilter> filters{
        {QStringLiteral("active"), QStringLiteral("فعال"), std::nullopt, true},
        {QStringLiteral("closed"), QStringLiteral("بسته‌شده"), QStringLiteral("closed"), false},
        {QStringLiteral("archived"), QStringLiteral("بایگانی"), QStringLiteral("archived"), false},
        {QStringLiteral("all"), QStringLiteral("همه"), std::nullopt, false},
    };
    return filters;
}

QList<SupportTicket> keptByFilter(const TicketFilter &filter, QList<SupportTicket> tickets)
{
    if (filter.keepsOnlyActive) {
        // The list was passed by value, so removing from it leaves the caller's list as it was.
        tickets.removeIf([](const SupportTicket &ticket) {
            return ticket.status != QLatin1String("open") && ticket.status != QLatin1String("answered");
        });
    }
    return tickets;
}

namespace SupportTexts {

QString metaLine(const SupportTicket &ticket)
{
    QStringList parts;
    if (ticket.isUnread) {
        parts << QStringLiteral("پیام جدید");
    }
    // The status is the one part that is always there. The others are added only when they have
    // text, so the join leaves no doubled separators.
    parts << TicketStatus::label(ticket.status);
    if (!ticket.courseTitle.value_or(QString()).isEmpty()) {
        parts << *ticket.courseTitle;
    }
    if (!ticket.preview.value_or(QString()).isEmpty()) {
        parts << *ticket.preview;
    }
    return parts.join(QStringLiteral(" · "));
}

QString clipLength(std::optional<qint64> durationMs)
{
    // Part seconds are cut off: 125900 ms gives 125 s and so "2:05". Clamping first keeps a minus
    // sign out of both numbers. Minutes do not roll over into hours, so 3600000 ms reads "60:00".
    const qint64 seconds = std::max<qint64>(0, durationMs.value_or(0)) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString voiceFallback(const QString &body)
{
    const QString trimmed = body.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("🎤 پیام صوتی") : QStringLiteral("🎤 ") + trimmed;
}

QString authorLabel(const SupportMessage &message)
{
    // The staff flag is tested before the name, so a staff member's own name is not shown.
    if (message.isStaff) {
        return QStringLiteral("پشتیبانی");
    }
    const QString name = message.userName.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("دانشجو") : name;
}

} // namespace SupportTexts

} // namespace lms
