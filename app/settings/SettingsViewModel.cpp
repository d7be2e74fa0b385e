/*
 * Backs the settings page: the editable name, the avatar, and the payments and logout actions.
 * Account data is read from the session, and a successful save or upload puts the server's answer
 * back into it through applyUser(). Both requests run as detached coroutines that share one busy
 * flag and one error text, and each checks that the view model still exists before touching it
 * after a wait.
 */
#include "settings/SettingsViewModel.h"

#include "AppLogging.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "navigation/AppRouter.h"
#include "repository/LmsRepository.h"
#include "services/DesktopFilePicker.h"
#include "session/SessionNotifier.h"

namespace lms {

namespace {

const QString kPickFailed = QStringLiteral("نتوانستیم انتخاب تصویر را باز کنیم. دسترسی فایل را بررسی کنید.");

} // namespace

SettingsViewModel::SettingsViewModel(SessionNotifier &session, LmsRepository &repository, DesktopFilePicker &picker,
                                     AppRouter *router, NotificationSettings *notifications, QObject *parent)
    : QObject(parent), m_session(&session), m_repository(repository), m_picker(picker), m_router(router),
      m_notifications(notifications)
{
    takeNameFromSession();
    connect(&session, &SessionNotifier::stateChanged, this, [this] {
        takeNameFromSession();
        emit userChanged();
    });
}

// With A as the session's name and B typed in the field, a state change that still says A leaves B
// alone, while one that says C replaces it.
void SettingsViewModel::takeNameFromSession()
{
    const auto &user = m_session->state().user;
    const QString name = user ? user->name : QString();
    // Only a change of the session's name replaces what the student is typing.
    if (name != m_sessionName || m_name.isNull()) {
        m_sessionName = name;
        // Qt treats a null string as equal to an empty one, so a null m_name marks a field not
        // filled yet. Storing a non-null empty string ends that state; otherwise each session
        // change without a name would come through here.
        setName(name.isNull() ? QStringLiteral("") : name);
    }
}

void SettingsViewModel::setName(const QString &name)
{
    // The isNull() test lets a first empty name through, which the comparison alone would take for
    // no change.
    if (name != m_name || m_name.isNull()) {
        m_name = name;
        emit nameChanged();
    }
}

QString SettingsViewModel::avatarName() const
{
    const auto &user = m_session ? m_session->state().user : std::nullopt;
    return user && !user->name.isEmpty() ? user->name : QStringLiteral("Tarnik LMS");
}

QString SettingsViewModel::avatarUrl() const
{
    const auto &user = m_session ? m_session->state().user : std::nullopt;
    return user ? user->avatarUrl.value_or(QString()) : QString();
}

QString SettingsViewModel::phone() const
{
    const auto &user = m_session ? m_session->state().user : std::nullopt;
    return user ? user->phone : QString();
}

void SettingsViewModel::setErrorText(const QString &text)
{
    if (text != m_errorText) {
        m_errorText = text;
        emit errorTextChanged();
    }
}

void SettingsViewModel::setBusy(bool busy)
{
    if (busy != m_busy) {
        m_busy = busy;
        emit busyChanged();
    }
}

void SettingsViewModel::saveName()
{
    if (!m_busy) {
        // The coroutine runs up to its first wait before this returns, so the busy flag is already
        // set when a second call comes.
        runDetached(runSaveName(), lcSettings(), "settings name");
    }
}

void SettingsViewModel::changePicture()
{
    if (!m_busy) {
        runDetached(runChangePicture(), lcSettings(), "settings picture");
    }
}

QCoro::Task<void> SettingsViewModel::runSaveName()
{
    QPointer<SettingsViewModel> self(this);
    setBusy(true);
    setErrorText(QString());
    const QString name = m_name.trimmed();
    QString failure;
    std::optional<UserAccount> updated;
    try {
        updated = co_await m_repository.updateProfile(name);
    } catch (...) {
        failure = ApiMessages::messageFrom(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    // The session takes the new account before busy ends, so the page is not ready again while it
    // still shows the old one.
    if (updated && m_session) {
        m_session->applyUser(*updated);
    }
    setErrorText(failure);
    setBusy(false);
}

QCoro::Task<void> SettingsViewModel::runChangePicture()
{
    QPointer<SettingsViewModel> self(this);
    setErrorText(QString());
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await pickDesktopImageBytes(m_picker);
    } catch (const std::exception &e) {
        qCWarning(lcSettings) << "file picker failed:" << e.what();
    }
    if (!self) {
        co_return;
    }
    if (!bytes || bytes->isEmpty()) {
        setErrorText(kPickFailed);
        co_return;
    }
    setBusy(true);
    QString failure;
    std::optional<UserAccount> updated;
    try {
        updated = co_await m_repository.uploadAvatarBytes(*bytes);
    } catch (...) {
        failure = ApiMessages::messageFrom(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    // A failed upload leaves updated empty, so the session keeps its account and only the error
    // text tells of it.
    if (updated && m_session) {
        m_session->applyUser(*updated);
    }
    setErrorText(failure);
    setBusy(false);
}

void SettingsViewModel::openPayments()
{
    if (m_router) {
        m_router->go(QStringLiteral("/payments"));
    }
}

void SettingsViewModel::logout()
{
    if (!m_session) {
        return;
    }
    // The lambda captures nothing: a coroutine keeps its parameters in its own frame, while
    // captures would be gone with the temporary lambda after the first wait. It doesn't use the
    // view model, so the logout goes on if the page closes.
    [](QPointer<SessionNotifier> session) -> QCoro::Task<void> {
        try {
            co_await session->logout();
        } catch (const std::exception &e) {
            qCWarning(lcSettings) << "logout failed:" << e.what();
        }
    }(m_session);
}

} // namespace lms
