/*
 * Keeps one ticket's conversation current and runs replies and status changes as coroutines. A
 * ticket that arrives from the server passes through setTicket(), which replaces messages and
 * ticket together; a voice reply gets its ticket by calling load() afterwards. The actions set
 * busy before the request and hand their error to setBusy() at the end. A new unread count starts
 * a silent load, and successful loads and actions invalidate the poller in turn. The tasks test a
 * QPointer to themselves after a co_await, since the page may be gone by then.
 */
#include "support/TicketConversationViewModel.h"

#include "AppLogging.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "navigation/AppRouter.h"
#include "repository/LmsRepository.h"
#include "shell/UnreadTicketsPoller.h"
#include "support/SupportTexts.h"
#include "support/voice/VoiceClipPlayer.h"
#include "text/PlainTextGuard.h"

namespace lms {

TicketConversationViewModel::TicketConversationViewModel(LmsRepository &repository, UnreadTicketsPoller &unread,
                                                         qint64 ticketId, AppRouter &router, QObject *parent)
    : QObject(parent), m_router(router), m_repository(repository), m_unread(&unread), m_ticketId(ticketId),
      m_messages([&repository, ticketId](qint64 messageId, QObject *owner) {
          // The inner function captures the repository by reference, so the repository must
          // outlive the players; the two ids are copied. The download starts when the player calls
          // that function, not when the player is made.
          return new VoiceClipPlayer(
              [&repository, ticketId, messageId] {
                  return repository.downloadAuthBytes(LmsRepository::ticketVoiceStreamPath(ticketId, messageId));
              },
              owner);
      }),
      m_lastUnread(unread.count())
{
    connect(&unread, &UnreadTicketsPoller::countChanged, this, &TicketConversationViewModel::unreadCountChanged);
    // Paired with unwatch() in the destructor; the two calls must stay balanced.
    unread.watch();
    reload();
}

TicketConversationViewModel::~TicketConversationViewModel()
{
    // The poller may be destroyed before this object, and the QPointer is null then.
    if (m_unread) {
        m_unread->unwatch();
    }
}

QString TicketConversationViewModel::statusLabel() const
{
    // Before the first answer there is no status. Returning an empty text avoids the "open"
    // wording that label() gives for a status it does not know.
    return m_ticket ? TicketStatus::label(m_ticket->status) : QString();
}

QString TicketConversationViewModel::statusColor() const
{
    return m_ticket ? TicketStatus::color(m_ticket->status) : QString();
}

QString TicketConversationViewModel::courseTitle() const
{
    return m_ticket ? m_ticket->courseTitle.value_or(QString()).trimmed() : QString();
}

bool TicketConversationViewModel::canAnswer() const
{
    return m_ticket && TicketStatus::canBeAnswered(m_ticket->status);
}

void TicketConversationViewModel::setComposerText(const QString &text)
{
    if (m_composer != text) {
        m_composer = text;
        emit composerTextChanged();
    }
}

void TicketConversationViewModel::unreadCountChanged(qint64 count)
{
    // A successful load invalidates the poller, which may then report its count again. Ignoring an
    // unchanged count keeps the two from setting each other off without end.
    if (count == m_lastUnread) {
        return;
    }
    m_lastUnread = count;
    runDetached(load(true), lcSupport(), "silent ticket load");
}

void TicketConversationViewModel::reload()
{
    runDetached(load(false), lcSupport(), "ticket load");
}

void TicketConversationViewModel::setTicket(SupportTicket ticket)
{
    // The messages must be read before the ticket is moved from on the next line. The signal waits
    // until both are in place.
    m_messages.show(ticket.messages);
    m_ticket = std::move(ticket);
    emit ticketChanged();
}

void TicketConversationViewModel::setBusy(bool busy, std::optional<QString> error)
{
    m_busy = busy;
    // Each call replaces the stored error, so an action has to pass along any error that should
    // remain visible.
    m_actionError = std::move(error);
    emit stateChanged();
}

QCoro::Task<void> TicketConversationViewModel::load(bool silent)
{
    QPointer<TicketConversationViewModel> self(this);
    const std::optional<QString> failure
        = co_await m_load.fetch(*this, m_repository.studentTicket(m_ticketId),
                                [this](SupportTicket ticket) {
                                    setTicket(std::move(ticket));
                                    // A load that succeeds clears the error of an earlier action;
                                    // sendVoiceTask() relies on this when it reads m_actionError
                                    // after its load.
                                    m_actionError.reset();
                                    // Reading the ticket cleared its unread mark: the sidebar's dot follows.
                                    if (m_unread) {
                                        m_unread->invalidate();
                                    }
                                },
                                {.showLoading = !loaded(), .keepShownOnFailure = true});
    // Before the first answer the failure is the page's; after it, only a load asked for says so.
    if (self && failure && loaded() && !silent) {
        m_actionError = failure;
        emit stateChanged();
    }
}

void TicketConversationViewModel::sendText()
{
    runDetached(sendTextTask(), lcSupport(), "reply");
}

QCoro::Task<void> TicketConversationViewModel::sendTextTask()
{
    const QString body = PlainTextGuard::sanitize(m_composer);
    // Tested after cleaning, so a text that sanitizes to nothing is not sent. While another action
    // runs the reply is dropped, but the composer keeps its text.
    if (body.isEmpty() || m_busy) {
        co_return;
    }
    QPointer<TicketConversationViewModel> self(this);
    m_sentNotice.clear();
    setBusy(true);
    std::optional<QString> error;
    try {
        // This request answers with the updated ticket, so no second load is needed.
        SupportTicket ticket = co_await m_repository.replyTicket(m_ticketId, body);
        if (!self) {
            co_return;
        }
        // Cleared only once the server has accepted the reply; after a failure the text is still
        // there for another try.
        setComposerText(QString());
        if (m_unread) {
            m_unread->invalidate();
        }
        setTicket(std::move(ticket));
        m_sentNotice = QStringLiteral("پاسخ شما فرستاده شد.");
    } catch (...) {
        if (!self) {
            co_return;
        }
        error = ApiMessages::messageFrom(std::current_exception());
    }
    // On success the error is still empty here, so this call ends the busy state and leaves no old
    // error behind.
    setBusy(false, std::move(error));
}

void TicketConversationViewModel::sendVoice(const QString &filePath, int durationMs)
{
    runDetached(sendVoiceTask(filePath, durationMs), lcSupport(), "voice reply");
}

// The path is taken by value because the coroutine goes on after sendVoice() has returned and its
// reference may have ended.
QCoro::Task<void> TicketConversationViewModel::sendVoiceTask(QString filePath, qint64 durationMs)
{
    QPointer<TicketConversationViewModel> self(this);
    m_sentNotice.clear();
    setBusy(true);
    std::optional<QString> error;
    try {
        // Text in the composer goes along with the clip. Unlike in sendTextTask(), it may be
        // empty.
        co_await m_repository.replyTicketVoice(m_ticketId, filePath, durationMs, PlainTextGuard::sanitize(m_composer));
        if (!self) {
            co_return;
        }
        setComposerText(QString());
        m_sentNotice = QStringLiteral("پیام صوتی شما فرستاده شد.");
        // No ticket is taken from the voice request, so the conversation is fetched again. The
        // load is not silent: if a ticket is already shown, a failure ends up in m_actionError.
        co_await load(false);
        if (!self) {
            co_return;
        }
        if (m_unread) {
            m_unread->invalidate();
        }
        // Carries the load's result over to setBusy(), which would otherwise wipe it. After a good
        // load it is empty; after a failed one the notice says the clip was sent while the error
        // tells that the refresh failed.
        error = m_actionError;
    } catch (...) {
        if (!self) {
            co_return;
        }
        error = ApiMessages::messageFrom(std::current_exception());
    }
    setBusy(false, std::move(error));
}

void TicketConversationViewModel::closeTicket()
{
    runDetached(changeStatus(QStringLiteral("closed")), lcSupport(), "close ticket");
}

void TicketConversationViewModel::archiveTicket()
{
    runDetached(changeStatus(QStringLiteral("archived")), lcSupport(), "archive ticket");
}

void TicketConversationViewModel::reopenTicket()
{
    runDetached(changeStatus(QStringLiteral("open")), lcSupport(), "reopen ticket");
}

QCoro::Task<void> TicketConversationViewModel::changeStatus(QString status)
{
    // The ticket is dereferenced below, so nothing can be changed before the first load has
    // answered.
    if (m_busy || !m_ticket) {
        co_return;
    }
    // Only the moves the student may make: an open ticket to closed or archived, and back.
    const bool answerable = TicketStatus::canBeAnswered(m_ticket->status);
    // Equal values mean a move that is not allowed. For a closed ticket answerable is false:
    // asking for "open" gives false against true and goes on, asking for "archived" gives false
    // against false and stops. An open ticket asked to reopen gives true against true and stops
    // too.
    if (answerable == (status == QLatin1String("open"))) {
        co_return;
    }
    QPointer<TicketConversationViewModel> self(this);
    setBusy(true);
    std::optional<QString> error;
    try {
        SupportTicket ticket = co_await m_repository.studentUpdateTicketStatus(m_ticketId, status);
        if (!self) {
            co_return;
        }
        if (m_unread) {
            m_unread->invalidate();
        }
        // The status shown changes only with the server's answer, so after a failure the ticket
        // keeps its old one.
        setTicket(std::move(ticket));
    } catch (...) {
        if (!self) {
            co_return;
        }
        error = ApiMessages::messageFrom(std::current_exception());
    }
    setBusy(false, std::move(error));
}

void TicketConversationViewModel::goBack()
{
    m_router.go(QStringLiteral("/support"));
}

} // namespace lms
