#pragma once

#include "AppExport.h"
#include "PlayerPageInputs.h"
#include "StreamProxyServer.h"
#include "bookmarks/BookmarksViewModel.h"
#include "callbooking/CourseCallBookingViewModel.h"
#include "catalog/CatalogViewModel.h"
#include "course/CourseDetailViewModel.h"
#include "library/MyCoursesViewModel.h"
#include "meetings/MeetingsViewModel.h"
#include "notes/NotesViewModel.h"
#include "payments/PaymentsViewModel.h"
#include "pdf/CoursePdfSectionViewModel.h"
#include "pdf/CoursePdfViewerViewModel.h"
#include "stats/StatsViewModel.h"
#include "support/NewTicketViewModel.h"
#include "support/SupportPageViewModel.h"
#include "support/TicketConversationViewModel.h"
#include "support/voice/VoiceRecorder.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace lms {

class AppContainer;
class PlaybackEngine;
class AppRouter;
class DialogFilePicker;
class ForensicMarksState;
class LoginViewModel;
class NotificationSettings;
class PageResources;
class SecurePlayerPageModel;
class SettingsViewModel;
class ShellState;
class StudentShellModel;
class SystemDisplayKeepAwake;
class UnreadTicketsPoller;

// What a player page is built from besides its inputs: the video engine and the stream proxy's
// settings. The application's engine draws into the video view; a run without a window (the
// end-to-end tests) decodes without showing.
struct PlayerParts {
    std::function<std::unique_ptr<PlaybackEngine>()> engine;
    StreamProxyOptions proxy;
    // Called when a course page opens, the only way to the player: the application's engine
    // loads libmpv then, in the background, rather than in every run.
    std::function<void()> prepareEngine;
};

// What QML pages reach of the application: the run-long shell state and factories for view
// models, which then live and die with the page that asked for them.
// The generated meta-object needs these complete; the header itself only names them.
Q_MOC_INCLUDE("login/LoginViewModel.h")
Q_MOC_INCLUDE("ForensicMarksState.h")
Q_MOC_INCLUDE("SecurePlayerPageModel.h")
Q_MOC_INCLUDE("services/DialogFilePicker.h")
Q_MOC_INCLUDE("settings/SettingsViewModel.h")
Q_MOC_INCLUDE("shell/ShellState.h")
Q_MOC_INCLUDE("shell/StudentShellModel.h")

class LMS_APP_EXPORT AppServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")

    Q_PROPERTY(lms::ShellState *shellState READ shellState CONSTANT)
    Q_PROPERTY(lms::DialogFilePicker *filePicker READ filePicker CONSTANT)

public:
    AppServices(AppContainer &container, AppRouter &router, QObject *parent = nullptr);
    ~AppServices() override;

    [[nodiscard]] ShellState *shellState() const { return m_shellState.get(); }
    [[nodiscard]] DialogFilePicker *filePicker() const { return m_filePicker.get(); }
    [[nodiscard]] UnreadTicketsPoller &unreadTickets() const { return *m_unreadTickets; }
    [[nodiscard]] NotificationSettings &notificationSettings() const { return *m_notificationSettings; }

    Q_INVOKABLE lms::LoginViewModel *newLoginViewModel(QObject *page);
    Q_INVOKABLE lms::CatalogViewModel *newCatalogViewModel(QObject *page);
    // `lessonId` and `startSeconds` are the location's query values, null (or undefined) when absent.
    Q_INVOKABLE lms::CourseDetailViewModel *newCourseDetailViewModel(QObject *page, qint64 courseId,
                                                                     const QVariant &lessonId = {},
                                                                     const QVariant &startSeconds = {});
    Q_INVOKABLE lms::CoursePdfSectionViewModel *newCoursePdfSectionViewModel(QObject *page, qint64 courseId,
                                                                             bool owned);
    // `inputs` as sent by `CoursePdfSectionViewModel::openViewerRequested`.
    Q_INVOKABLE lms::CoursePdfViewerViewModel *newCoursePdfViewerViewModel(QObject *page,
                                                                           const lms::PdfViewerInputs &inputs);
    Q_INVOKABLE lms::CourseCallBookingViewModel *newCourseCallBookingViewModel(QObject *page, qint64 courseId);
    Q_INVOKABLE lms::PaymentsViewModel *newPaymentsViewModel(QObject *page);
    Q_INVOKABLE lms::StudentShellModel *newShellModel(QObject *shell);
    Q_INVOKABLE lms::SettingsViewModel *newSettingsViewModel(QObject *page);
    Q_INVOKABLE lms::StatsViewModel *newStatsViewModel(QObject *page);
    Q_INVOKABLE lms::MeetingsViewModel *newMeetingsViewModel(QObject *page);
    Q_INVOKABLE lms::MyCoursesViewModel *newMyCoursesViewModel(QObject *page);
    Q_INVOKABLE lms::BookmarksViewModel *newBookmarksViewModel(QObject *page);
    Q_INVOKABLE lms::NotesViewModel *newNotesViewModel(QObject *page);
    Q_INVOKABLE lms::SupportPageViewModel *newSupportPageViewModel(QObject *page);
    Q_INVOKABLE lms::NewTicketViewModel *newNewTicketViewModel(QObject *page);
    Q_INVOKABLE lms::TicketConversationViewModel *newTicketConversationViewModel(QObject *page, qint64 ticketId);
    // The reply box's microphone; a recording still running when the page goes is abandoned.
    Q_INVOKABLE lms::VoiceRecorder *newVoiceRecorder(QObject *page);
    // The player page's model for the inputs the course page sends; null when no video engine
    // could be made.
    Q_INVOKABLE lms::SecurePlayerPageModel *newSecurePlayerPageModel(QObject *page,
                                                                     const lms::PlayerPageInputs &inputs);
    Q_INVOKABLE lms::ForensicMarksState *newForensicMarks(QObject *page, const lms::PlayerPageInputs &inputs);
    // For the player pages made from now on.
    void setPlayerParts(PlayerParts parts);

    // The run-long page state (catalogue list, list invalidations).
    [[nodiscard]] PageResources &pageResources() { return *m_resources; }

private:
    AppContainer &m_container;
    AppRouter &m_router;
    std::unique_ptr<ShellState> m_shellState;
    std::unique_ptr<UnreadTicketsPoller> m_unreadTickets;
    std::unique_ptr<NotificationSettings> m_notificationSettings;
    std::unique_ptr<DialogFilePicker> m_filePicker;
    std::unique_ptr<SystemDisplayKeepAwake> m_keepAwake;
    PageResources *m_resources;
    PlayerParts m_playerParts;
};

} // namespace lms
