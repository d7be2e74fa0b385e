/*
 * Builds the view models behind the QML pages and holds the state that must outlast them. Each
 * factory hands its view model what it needs and passes the page as QObject parent, so the view
 * model is deleted with its page. The shell state, the unread-ticket poller and the page resources
 * are shared between the view models that use them. The player parts are replaceable defaults: the
 * constructor fills them for libmpv, and the course and player factories read them at the time of
 * the call.
 */
#include "application/AppServices.h"

#include "AppLogging.h"
#include "ForensicMarksState.h"
#include "MpvEngine.h"
#include "MpvLibrary.h"
#include "PlaybackKeepAwake.h"
#include "PlayerServer.h"
#include "SecurePlayerPageModel.h"
#include "callbooking/CourseCallBookingViewModel.h"
#include "catalog/CatalogViewModel.h"
#include "course/CourseDetailViewModel.h"
#include "login/LoginViewModel.h"
#include "meetings/MeetingsViewModel.h"
#include "navigation/AppRouter.h"
#include "notifications/NotificationSettings.h"
#include "payments/PaymentsViewModel.h"
#include "pdf/CoursePdfSectionViewModel.h"
#include "pdf/CoursePdfViewerViewModel.h"
#include "repository/LmsRepository.h"
#include "resources/PageResources.h"
#include "services/DialogFilePicker.h"
#include "services/SystemDisplayKeepAwake.h"
#include "session/AppContainer.h"
#include "session/SessionNotifier.h"
#include "settings/SettingsViewModel.h"
#include "shell/ShellState.h"
#include "shell/StudentShellModel.h"
#include "shell/UnreadTicketsPoller.h"
#include "stats/StatsViewModel.h"
#include "support/NewTicketViewModel.h"
#include "support/SupportPageViewModel.h"
#include "support/TicketConversationViewModel.h"
#include "support/voice/VoiceRecorder.h"

namespace lms {

namespace {

// Null and undefined give no number before a conversion is tried, and so does text that does not
// parse: "42" gives 42, "abc" gives none.
std::optional<qint64> optionalNumber(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    // Tells a real 0 from a failed conversion, which returns 0 as well.
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

// The poller's callback holds a reference to the container's repository, so the container has to
// outlive this object. The page resources are a plain pointer because this object is their QObject
// parent: they are deleted by the base destructor, after the unique_ptr members are gone.
AppServices::AppServices(AppContainer &container, AppRouter &router, QObject *parent)
    : QObject(parent), m_container(container), m_router(router), m_shellState(std::make_unique<ShellState>()),
      m_unreadTickets(std::make_unique<UnreadTicketsPoller>(
          [&repository = container.repository()] { return repository.studentUnreadTicketCount(); })),
      m_notificationSettings(std::make_unique<NotificationSettings>()),
      m_filePicker(std::make_unique<DialogFilePicker>()), m_keepAwake(std::make_unique<SystemDisplayKeepAwake>()),
      m_resources(new PageResources(container.repository(), this))
{
    // Both functions are set here so that they can be called without a null check; setPlayerParts
    // keeps that true.
    m_playerParts.engine = [] { return std::make_unique<MpvEngine>(); };
    m_playerParts.prepareEngine = [] { MpvLibrary::loadInBackground(); };
    // Once the server confirms a session kept offline, the lists shown from the cache are fetched again.
    connect(&container.session(), &SessionNotifier::offlineSessionConfirmed, this, [this] {
        m_resources->invalidateCatalog();
        m_resources->invalidateMyCourses();
    });
}

// Defined here because the header only declares the types behind several unique_ptr members, and
// deleting them needs the complete types.
AppServices::~AppServices() = default;

LoginViewModel *AppServices::newLoginViewModel(QObject *page)
{
    return new LoginViewModel(m_container.session(), page);
}

// Passes the one shell state and poller of the run, so a second shell model would work on the same
// state as the first.
StudentShellModel *AppServices::newShellModel(QObject *shell)
{
    return new StudentShellModel(m_router, m_container.session(), *m_shellState, *m_unreadTickets, shell);
}

SettingsViewModel *AppServices::newSettingsViewModel(QObject *page)
{
    return new SettingsViewModel(m_container.session(), m_container.repository(), *m_filePicker, &m_router,
                                 m_notificationSettings.get(), page);
}

StatsViewModel *AppServices::newStatsViewModel(QObject *page)
{
    return new StatsViewModel(m_container.repository(), page);
}

MeetingsViewModel *AppServices::newMeetingsViewModel(QObject *page)
{
    return new MeetingsViewModel(m_container.repository(), *m_resources, page);
}

MyCoursesViewModel *AppServices::newMyCoursesViewModel(QObject *page)
{
    return new MyCoursesViewModel(m_resources->myCourses(), m_router, page);
}

BookmarksViewModel *AppServices::newBookmarksViewModel(QObject *page)
{
    return new BookmarksViewModel(m_container.repository(), m_router, page);
}

NotesViewModel *AppServices::newNotesViewModel(QObject *page)
{
    return new NotesViewModel(m_container.repository(), m_router, page);
}

SupportPageViewModel *AppServices::newSupportPageViewModel(QObject *page)
{
    return new SupportPageViewModel(m_container.repository(), *m_resources, m_router, std::chrono::seconds(12), page);
}

NewTicketViewModel *AppServices::newNewTicketViewModel(QObject *page)
{
    return new NewTicketViewModel(m_container.repository(), *m_resources, *m_unreadTickets, m_router, page);
}

// Gets the same poller as the shell and the new-ticket page, so all of them work with one unread
// count.
TicketConversationViewModel *AppServices::newTicketConversationViewModel(QObject *page, qint64 ticketId)
{
    return new TicketConversationViewModel(m_container.repository(), *m_unreadTickets, ticketId, m_router, page);
}

VoiceRecorder *AppServices::newVoiceRecorder(QObject *page)
{
    return new VoiceRecorder(page);
}

// Builds the server, the model around it and the keep-awake link, in that order because each needs
// the one before. The engine factory and proxy options are read now, so parts set later apply to
// later pages.
SecurePlayerPageModel *AppServices::newSecurePlayerPageModel(QObject *page, const PlayerPageInputs &inputs)
{
    auto server
        = std::make_shared<PlayerServer>(m_container.repository(), m_container.apiClient(), m_playerParts.proxy);
    const SecurePlayerPageModel::EngineFactory engine = m_playerParts.engine;
    SecurePlayerPageModel *model = nullptr;
    try {
        // If the constructor throws, the language frees the half-built model, and the server goes
        // with its last shared_ptr.
        model = new SecurePlayerPageModel(std::move(server), inputs, engine, {}, page);
    } catch (const std::exception &e) {
        // The page shows that the player could not be prepared; nothing was opened on the server.
        qCWarning(lcApp) << "video engine not created:" << e.what();
        return nullptr;
    }
    // Not stored, because the model is its parent and deletes it. It comes after the null return
    // since it needs the model's engine.
    new PlaybackKeepAwake(model->engine(), *m_keepAwake, model);
    return model;
}

// Replaces the parts the caller fills in. An empty function means "keep the current one", while
// the proxy options have no empty state and are always replaced: parts holding only proxy settings
// leave the engine as it was.
void AppServices::setPlayerParts(PlayerParts parts)
{
    if (!parts.engine) {
        parts.engine = m_playerParts.engine;
    }
    // Checked apart from the engine: parts with a new engine but no preparation keep the current
    // preparation, and course pages go on running it. A caller that wants none has to pass a
    // function that does nothing.
    if (!parts.prepareEngine) {
        parts.prepareEngine = m_playerParts.prepareEngine;
    }
    m_playerParts = std::move(parts);
}

ForensicMarksState *AppServices::newForensicMarks(QObject *page, const PlayerPageInputs &inputs)
{
    return new ForensicMarksState(inputs.user.id, inputs.user.phone, inputs.user.name, page);
}

// The list belongs to the page resources, so it outlives the view model made here.
CatalogViewModel *AppServices::newCatalogViewModel(QObject *page)
{
    return new CatalogViewModel(m_resources->catalog(), m_router, page);
}

CourseDetailViewModel *AppServices::newCourseDetailViewModel(QObject *page, qint64 courseId, const QVariant &lessonId,
                                                             const QVariant &startSeconds)
{
    // The student may pick a lesson here: the engine gets ready while he reads the page.
    m_playerParts.prepareEngine();
    // An unreadable query value looks to the view model just like an absent one.
    return new CourseDetailViewModel(m_container, *m_resources, m_router, courseId, optionalNumber(lessonId),
                                     optionalNumber(startSeconds), page);
}

CoursePdfSectionViewModel *AppServices::newCoursePdfSectionViewModel(QObject *page, qint64 courseId, bool owned)
{
    return new CoursePdfSectionViewModel(m_container, courseId, owned, page);
}

CoursePdfViewerViewModel *AppServices::newCoursePdfViewerViewModel(QObject *page, const PdfViewerInputs &inputs)
{
    return new CoursePdfViewerViewModel(m_container, inputs.courseId, inputs.documentId, inputs.title, inputs.viewOnly,
                                        page);
}

PaymentsViewModel *AppServices::newPaymentsViewModel(QObject *page)
{
    return new PaymentsViewModel(m_container, *m_resources, kInstallmentPolling, page);
}

CourseCallBookingViewModel *AppServices::newCourseCallBookingViewModel(QObject *page, qint64 courseId)
{
    return new CourseCallBookingViewModel(m_container, courseId, page);
}

} // namespace lms
