#include "startup/AppServices.h"

#include "login/LoginViewModel.h"
#include "session/AppContainer.h"

namespace lms {

AppServices::AppServices(AppContainer &container, QObject *parent) : QObject(parent), m_container(container) { }

LoginViewModel *AppServices::newLoginViewModel(QObject *page)
{
    return new LoginViewModel(m_container.session(), page);
}

} // namespace lms
