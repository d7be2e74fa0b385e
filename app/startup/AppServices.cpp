#include "startup/AppServices.h"

#include "login/LoginViewModel.h"
#include "repository/LmsRepository.h"
#include "routing/AppRouter.h"
#include "services/DialogFilePicker.h"
#include "session/AppContainer.h"
#include "settings/SettingsViewModel.h"
#include "shell/ShellState.h"
#include "shell/StudentShellModel.h"
#include "shell/UnreadTicketsPoller.h"

namespace lms {

AppServices::AppServices(AppContainer &container, AppRouter &router, QObject *parent)
    : QObject(parent), m_container(container), m_router(router), m_shellState(std::make_unique<ShellState>()),
      m_unreadTickets(std::make_unique<UnreadTicketsPoller>(
          [&repository = container.repository()] { return repository.studentUnreadTicketCount(); })),
      m_filePicker(std::make_unique<DialogFilePicker>())
{
}

AppServices::~AppServices() = default;

LoginViewModel *AppServices::newLoginViewModel(QObject *page)
{
    return new LoginViewModel(m_container.session(), page);
}

StudentShellModel *AppServices::newShellModel(QObject *shell)
{
    return new StudentShellModel(m_router, m_container.session(), *m_shellState, *m_unreadTickets, shell);
}

SettingsViewModel *AppServices::newSettingsViewModel(QObject *page)
{
    return new SettingsViewModel(m_container.session(), m_container.repository(), *m_filePicker, &m_router, page);
}

} // namespace lms
