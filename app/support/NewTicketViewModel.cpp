/*
 * Holds the state of a ticket form and sends it. The setters keep the text as typed; cleaning
 * happens in TicketDraft::from(), which submitTask() calls just before the request. Picker rows
 * are one ahead of the catalogue because courseTitles() puts a "no course" entry first, and
 * setCourseIndex() and chosenCourseId() both depend on that shift. A successful submit leads to
 * the new ticket's page, a failed one leaves its message in m_error.
 */
#include "support/NewTicketViewModel.h"

#include "AppLogging.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "navigation/AppRouter.h"
#include "repository/LmsRepository.h"
#include "resources/PageResources.h"
#include "shell/UnreadTicketsPoller.h"
#include "text/PlainTextGuard.h"

namespace lms {

TicketDraft TicketDraft::from(const QString &subject, const QString &message, qint64 courseId)
{
    return {PlainTextGuard::sanitize(subject, NewTicketViewModel::kSubjectLimit), PlainTextGuard::sanitize(message),
            courseId > 0 ? std::optional<qint64>(courseId) : std::nullopt};
}

NewTicketViewModel::NewTicketViewModel(LmsRepository &repository, PageResources &resources, UnreadTicketsPoller &unread,
                                       AppRouter &router, QObject *parent)
    : QObject(parent), m_router(router), m_repository(repository), m_catalog(resources.catalog()),
      m_catalogWatch(&resources.catalog()), m_unread(&unread)
{
    connect(&m_catalog, &CourseListResource::changed, this, [this] {
        m_courses.follow(m_catalog);
        emit coursesChanged();
    });
    // The catalogue may have been loaded before this form existed, so its present state is taken
    // once without waiting for a signal.
    m_courses.follow(m_catalog);
}

void NewTicketViewModel::setSubject(const QString &subject)
{
    if (m_subject != subject) {
        m_subject = subject;
        emit textChanged();
    }
}

void NewTicketViewModel::setMessage(const QString &message)
{
    if (m_message != message) {
        m_message = message;
        emit textChanged();
    }
}

QStringList NewTicketViewModel::courseTitles() const
{
    QStringList titles{QStringLiteral("عمومی")};
    for (const Course &course : m_catalog.courses()) {
        titles.append(course.title);
    }
    return titles;
}

bool NewTicketViewModel::coursesAvailable() const
{
    return m_catalog.hasValue();
}

void NewTicketViewModel::setCourseIndex(int index)
{
    // An index equal to the number of courses is valid because of the extra first row: three
    // courses allow 0 to 3.
    if (index < 0 || index > m_catalog.courses().size() || index == m_courseIndex) {
        return;
    }
    m_courseIndex = index;
    emit courseIndexChanged();
}

std::optional<qint64> NewTicketViewModel::chosenCourseId() const
{
    // Checked again here because the catalogue can shrink after the index was set; the choice then
    // counts as no course.
    if (m_courseIndex <= 0 || m_courseIndex > m_catalog.courses().size()) {
        return std::nullopt;
    }
    return m_catalog.courses().at(m_courseIndex - 1).id;
}

void NewTicketViewModel::submit()
{
    runDetached(submitTask(), lcSupport(), "new ticket");
}

QCoro::Task<void> NewTicketViewModel::submitTask()
{
    // m_busy is set before the first co_await, so a second submit during the request ends here.
    if (m_busy) {
        co_return;
    }
    // The form can be destroyed while the request runs. After the co_await, self must be tested
    // before any member is touched.
    QPointer<NewTicketViewModel> self(this);
    m_busy = true;
    m_error.reset();
    emit stateChanged();
    // The draft is fixed before the request, so later typing does not change what is sent. Zero
    // stands for no course, which from() turns back into an empty optional.
    const TicketDraft draft = TicketDraft::from(m_subject, m_message, chosenCourseId().value_or(0));
    try {
        const SupportTicket ticket = co_await m_repository.createTicket(draft.subject, draft.body, draft.courseId);
        if (!self) {
            co_return;
        }
        if (m_unread) {
            m_unread->invalidate();
        }
        m_busy = false;
        emit stateChanged();
        // Navigation comes last because it may take this form away; no member is used after it.
        m_router.go(QStringLiteral("/support/%1").arg(ticket.id));
        co_return;
    } catch (...) {
        if (!self) {
            co_return;
        }
        m_error = ApiMessages::messageFrom(std::current_exception());
    }
    m_busy = false;
    emit stateChanged();
}

void NewTicketViewModel::goBack()
{
    m_router.go(QStringLiteral("/support"));
}

} // namespace lms
