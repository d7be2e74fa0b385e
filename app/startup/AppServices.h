#pragma once

#include "startup/AppExport.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lms {

class AppContainer;
class LoginViewModel;

// What QML pages reach of the application: factories for their view models, which then
// live and die with the page that asked for them.
class LMS_APP_EXPORT AppServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")

public:
    explicit AppServices(AppContainer &container, QObject *parent = nullptr);

    Q_INVOKABLE lms::LoginViewModel *newLoginViewModel(QObject *page);

private:
    AppContainer &m_container;
};

} // namespace lms
