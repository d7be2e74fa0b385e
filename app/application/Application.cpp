#include "application/Application.h"

#include "AppLogging.h"
#include "MpvRuntime.h"
#include "PlaybackShutdown.h"
#include "QuickWindowCloseGuard.h"
#include "api/BuildTrust.h"
#include "application/AppServices.h"
#include "application/IdleGuardWiring.h"
#include "application/WindowActivation.h"
#include "application/WindowSetup.h"
#include "diagnostics/LogRedaction.h"
#include "diagnostics/WindowProbe.h"
#include "navigation/AppRouter.h"
#include "notifications/DesktopNotifier.h"
#include "notifications/NotificationCenter.h"
#include "repository/LmsRepository.h"
#include "resources/PageResources.h"
#include "routing/ExternalLocation.h"
#include "services/ImageUploadOptimizer.h"
#include "session/AppContainer.h"
#include "session/SessionNotifier.h"
#include "shell/UnreadTicketsPoller.h"
#include "startup/HostPlatform.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSslConfiguration>
#include <QTimer>
#include <QTranslator>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>

// The UI kit (Tarnik.Ui) and the video view (Tarnik.Player.Video) are linked in statically.
Q_IMPORT_QML_PLUGIN(Tarnik_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tarnik_Player_VideoPlugin)
Q_IMPORT_QML_PLUGIN(Tarnik_PlayerPlugin)

namespace lms {

namespace {

// Started without waiting: the router follows the session when the restore ends.
QCoro::Task<void> restoreSession(SessionNotifier &session)
{
    try {
        co_await session.bootstrap();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "session restore failed:" << e.what();
    }
}

// Where Qt's own translations are: beside the program (Windows deployment), in the macOS
// bundle's resources, then Qt's installed ones (the Debian package depends on them).
QStringList translationFolders()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return {programDir + QStringLiteral("/translations"), programDir + QStringLiteral("/../Resources/translations"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

} // namespace

void Application::installPersianLocale()
{
    const QLocale persian(QLocale::Persian, QLocale::Iran);
    QLocale::setDefault(persian);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // Standard components (the file dialog's buttons, QML errors, media messages) speak Persian.
    const QStringList folders = translationFolders();
    for (const QString &catalog :
         {QStringLiteral("qtbase"), QStringLiteral("qtdeclarative"), QStringLiteral("qtmultimedia")}) {
        // Owned by this object, so a second application object in the same process does not stack them.
        auto *translator = new QTranslator(this);
        const bool loaded = std::any_of(folders.cbegin(), folders.cend(), [&](const QString &folder) {
            return translator->load(persian, catalog, QStringLiteral("_"), folder);
        });
        if (loaded) {
            QCoreApplication::installTranslator(translator);
        } else {
            qCWarning(lcApp) << "Persian translations not found:" << catalog << folders;
            delete translator;
        }
    }
}

void Application::prepareProcess()
{
    // First, so that nothing logged from here on (Qt's own messages too) carries a secret.
    LogRedaction::install();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

Application::Application(QGuiApplication &app, std::function<bool()> gate)
    : m_app(app), m_gate(gate ? std::move(gate) : [] { return SupportedDesktop::isAllowed(); })
{
}

Application::~Application() = default;

QQuickWindow *Application::window() const
{
    return m_window;
}

void Application::loadFonts()
{
    const QDir fonts(QStringLiteral(":/fonts"));
    QString family;
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
        if (id < 0) {
            qCWarning(lcApp) << "font not loaded:" << file;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            family = families.constFirst();
        }
    }
    if (!family.isEmpty()) {
        QFont font(family);
        font.setPointSizeF(m_app.font().pointSizeF());
        QGuiApplication::setFont(font);
    }
}

bool Application::start()
{
    // The locale and the bundled font first: even the refusal is a Persian sentence.
    installPersianLocale();
    loadFonts();
    if (!m_gate()) {
        showUnsupportedPlatform();
        return false;
    }
    MpvRuntime::initialiseOnce();
    AppContainer::Options options;
    options.imageOptimizer = [](const QByteArray &bytes) { return ImageUploadOptimizer::optimizeRawBytes(bytes); };
    m_container = std::make_unique<AppContainer>(options);
    m_router = std::make_unique<AppRouter>(m_container->session(), initialRoute(QCoreApplication::arguments()));
    m_services = std::make_unique<AppServices>(*m_container, *m_router);
    showMainWindow();
    trustLikeTheApiClient();
    if (m_window) {
        // Outermost the close gate, then the idle guard, then the pages.
        m_closeGuard = std::make_unique<QuickWindowCloseGuard>(*m_window);
        m_playbackGate = std::make_unique<DesktopPlaybackGate>(*m_closeGuard);
        m_idleGuard = std::make_unique<IdleGuardWiring>(*m_window, m_container->session());
        startNotifications();
        m_probe = WindowProbe::fromEnvironment(*m_window);
        if (m_probe) {
            m_probe->followRouter(*m_router);
        }
        m_activation = std::make_unique<WindowActivation>(*m_window, *m_router);
        // A link the program was started with, once the window is shown (queued after the show
        // above), so that a refusal's sentence is seen.
        if (const auto link = ExternalLocations::linkIn(QCoreApplication::arguments())) {
            QTimer::singleShot(0, m_activation.get(),
                               [activation = m_activation.get(), asked = *link] { activation->open(asked); });
        }
        m_app.installEventFilter(this);
    }
    restoreSession(m_container->session());
    return true;
}

void Application::trustLikeTheApiClient()
{
    // Plain clients (images, PDF downloads) trust what the API client trusts: in development
    // builds that includes the embedded server's own certificate authority. Set up once the
    // first frame is out, as the API client does on its first connection.
    const auto install = [] { QSslConfiguration::setDefaultConfiguration(buildTrust()); };
    if (!m_window) {
        install();
        return;
    }
    connect(m_window, &QQuickWindow::frameSwapped, this, install,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void Application::startNotifications()
{
    m_notifier = DesktopNotifier::forThisPlatform(m_window);
    m_notifications = std::make_unique<NotificationCenter>(NotificationCenter::Parts{
        m_container->repository(),
        m_container->session(),
        *m_router,
        m_services->unreadTickets(),
        m_services->pageResources().agenda(),
        m_services->notificationSettings(),
        *m_notifier,
        [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
        [guard = &m_idleGuard->guard()] { return guard->locked(); },
        [this](const QString &location) {
            if (m_activation) {
                m_activation->bringForward(location);
            }
        },
    });
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FileOpen && m_activation) {
        const QUrl url = static_cast<QFileOpenEvent *>(event)->url();
        if (!url.isLocalFile()) {
            m_activation->bringForwardFor({QCoreApplication::applicationFilePath(), url.toString(QUrl::FullyEncoded)});
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void Application::showUnsupportedPlatform()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Tarnik/App/application/UnsupportedPlatform.qml")));
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
    if (m_window) {
        m_window->show();
    }
}

QString Application::initialRoute(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption location(QStringLiteral("location"), QStringLiteral("The location to open first."),
                                      QStringLiteral("PATH"), QStringLiteral("/"));
    parser.addOption(location);
    parser.parse(arguments);
    return parser.value(location);
}

void Application::showMainWindow()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->setInitialProperties({{QStringLiteral("router"), QVariant::fromValue(m_router.get())},
                                    {QStringLiteral("services"), QVariant::fromValue(m_services.get())}});
    m_engine->load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Tarnik/App/application/Main.qml")));
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
    if (!m_window) {
        qCCritical(lcApp) << "main window could not be created";
        return;
    }
    prepareMainWindow(*m_window,
                      {{kWindowWidth, kWindowHeight}, {kMinimumWidth, kMinimumHeight}, QStringLiteral("Tarnik LMS")});
    // Shown and focused after the window is ready, without holding up the rest of start-up.
    QTimer::singleShot(0, m_window, [window = m_window] {
        if (window) {
            showAndFocus(*window);
        }
    });
}

} // namespace lms
