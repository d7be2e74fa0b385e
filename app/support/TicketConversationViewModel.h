#pragma once

#include "AppExport.h"
#include "records/SupportRecords.h"
#include "resources/PageLoad.h"
#include "support/TicketMessageListModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

class AppRouter;
class LmsRepository;
class UnreadTicketsPoller;

// One ticket's conversation: its messages, the composer, and the status buttons. Loads when
// it opens and again, silently, whenever the unread count changes, so staff replies show up
// by themselves; reading the ticket is what clears its unread mark on the server.
class LMS_APP_EXPORT TicketConversationViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for a conversation page")

    Q_PROPERTY(qint64 ticketId READ ticketId CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY ticketChanged)
    Q_PROPERTY(QString subject READ subject NOTIFY ticketChanged)
    Q_PROPERTY(QString status READ status NOTIFY ticketChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY ticketChanged)
    Q_PROPERTY(QString statusColor READ statusColor NOTIFY ticketChanged)
    Q_PROPERTY(QString courseTitle READ courseTitle NOTIFY ticketChanged)
    Q_PROPERTY(bool canAnswer READ canAnswer NOTIFY ticketChanged)
    Q_PROPERTY(lms::TicketMessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString actionError READ actionError NOTIFY stateChanged)
    // Said once a reply has gone, while the keyboard stays in the composer; empty while one goes.
    Q_PROPERTY(QString sentNotice READ sentNotice NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString composerText READ composerText WRITE setComposerText NOTIFY composerTextChanged)

public:
    TicketConversationViewModel(LmsRepository &repository, UnreadTicketsPoller &unread, qint64 ticketId,
                                AppRouter &router, QObject *parent = nullptr);
    ~TicketConversationViewModel() override;

    [[nodiscard]] qint64 ticketId() const { return m_ticketId; }
    [[nodiscard]] bool loaded() const { return m_ticket.has_value(); }
    [[nodiscard]] const std::optional<SupportTicket> &ticket() const { return m_ticket; }
    [[nodiscard]] QString subject() const { return m_ticket ? m_ticket->subject : QString(); }
    [[nodiscard]] QString status() const { return m_ticket ? m_ticket->status : QString(); }
    [[nodiscard]] QString statusLabel() const;
    [[nodiscard]] QString statusColor() const;
    [[nodiscard]] QString courseTitle() const;
    [[nodiscard]] bool canAnswer() const;
    [[nodiscard]] TicketMessageListModel *messages() { return &m_messages; }
    // The conversation's first load; a failed reload behind it goes to `actionError`.
    [[nodiscard]] bool loading() const { return m_load.loading(); }
    [[nodiscard]] QString errorText() const { return m_load.errorText(); }
    // A reply, a status change or a reload that failed, under the conversation.
    [[nodiscard]] QString actionError() const { return m_actionError.value_or(QString()); }
    [[nodiscard]] QString sentNotice() const { return m_sentNotice; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString composerText() const { return m_composer; }
    void setComposerText(const QString &text);

    Q_INVOKABLE void reload();
    QCoro::Task<void> load(bool silent);
    // The composer's text, cleaned; nothing is sent when nothing is left of it.
    Q_INVOKABLE void sendText();
    QCoro::Task<void> sendTextTask();
    // A recorded clip with the composer's text as its caption (which may be empty).
    Q_INVOKABLE void sendVoice(const QString &filePath, int durationMs);
    QCoro::Task<void> sendVoiceTask(QString filePath, qint64 durationMs);
    Q_INVOKABLE void closeTicket();
    Q_INVOKABLE void archiveTicket();
    Q_INVOKABLE void reopenTicket();
    QCoro::Task<void> changeStatus(QString status);
    Q_INVOKABLE void goBack();

signals:
    void ticketChanged();
    void stateChanged();
    void composerTextChanged();

private:
    void setTicket(SupportTicket ticket);
    void setBusy(bool busy, std::optional<QString> error = std::nullopt);
    void unreadCountChanged(qint64 count);

    AppRouter &m_router;
    LmsRepository &m_repository;
    QPointer<UnreadTicketsPoller> m_unread;
    qint64 m_ticketId;
    std::optional<SupportTicket> m_ticket;
    TicketMessageListModel m_messages;
    PageLoad m_load{[this] { emit stateChanged(); }};
    std::optional<QString> m_actionError;
    QString m_sentNotice;
    bool m_busy = false;
    QString m_composer;
    qint64 m_lastUnread = 0;
};

} // namespace lms
