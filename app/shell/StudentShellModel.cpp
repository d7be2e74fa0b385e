#include "shell/StudentShellModel.h"

#include "AppLogging.h"
#include "async/Detached.h"
#include "navigation/AppRouter.h"
#include "routing/StudentNavigation.h"
#include "session/SessionNotifier.h"
#include "shell/ShellState.h"
#include "shell/UnreadTicketsPoller.h"

namespace lms {

namespace {

bool isBrowsePath(const QString &path)
{
    return path == QLatin1String("/catalog") || path == QLatin1String("/library");
}

} // namespace

StudentShellModel::StudentShellModel(AppRouter &router, SessionNotifier &session, ShellState &state,
                                     UnreadTicketsPoller &unread, QObject *parent)
    : QObject(parent), m_router(&router), m_session(&session), m_state(&state), m_unread(&unread)
{
    connect(&router, &AppRouter::locationChanged, this, [this] {
        emit locationChanged();
        emit headingChanged();
        emit searchTextChanged();
    });
    connect(&state, &ShellState::courseCrumbTitleChanged, this, &StudentShellModel::headingChanged);
    connect(&state, &ShellState::searchTextChanged, this, &StudentShellModel::searchTextChanged);
    connect(&session, &SessionNotifier::stateChanged, this, &StudentShellModel::userChanged);
    connect(&unread, &UnreadTicketsPoller::countChanged, this, &StudentShellModel::unreadChanged);
    unread.watch();
}

StudentShellModel::~StudentShellModel()
{
    if (m_unread) {
        m_unread->unwatch();
    }
}

QString StudentShellModel::path() const
{
    return m_router ? m_router->match().path : QString();
}

QVariantList StudentShellModel::destinations() const
{
    QVariantList list;
    for (const StudentDestination &d : studentDestinations(hasUnread())) {
        list.append(QVariantMap{{QStringLiteral("label"), d.label},
                                {QStringLiteral("icon"), d.icon},
                                {QStringLiteral("route"), d.route},
                                {QStringLiteral("showsDot"), d.showsDot}});
    }
    return list;
}

int StudentShellModel::selectedIndex() const
{
    return studentIndexFor(path());
}

QString StudentShellModel::heading() const
{
    const QString where = path();
    if (where.startsWith(QLatin1String("/courses/"))) {
        const QString title = m_state ? m_state->courseCrumbTitle().trimmed() : QString();
        return title.isEmpty() ? QStringLiteral("جزئیات دوره") : title;
    }
    return studentCrumbFor(where);
}

QString StudentShellModel::userName() const
{
    const auto &user = m_session ? m_session->state().user : std::nullopt;
    if (!user || user->name.isEmpty()) {
        return QStringLiteral("Tarnik LMS");
    }
    return user->name;
}

QString StudentShellModel::avatarUrl() const
{
    const auto &user = m_session ? m_session->state().user : std::nullopt;
    return user ? user->avatarUrl.value_or(QString()) : QString();
}

bool StudentShellModel::searchEnabled() const
{
    return isBrowsePath(path());
}

QString StudentShellModel::searchText() const
{
    return searchEnabled() && m_state ? m_state->searchText() : QString();
}

bool StudentShellModel::hasBack() const
{
    const QString where = path();
    return where.startsWith(QLatin1String("/courses/")) || where.startsWith(QLatin1String("/support/"));
}

bool StudentShellModel::hasUnread() const
{
    return m_unread && m_unread->count() >= 1;
}

QString StudentShellModel::creditText()
{
    return QStringLiteral("ساخته شده در ترنیک");
}

QString StudentShellModel::creditUrl()
{
    return QStringLiteral("https://tarnik.ir");
}

void StudentShellModel::select(int position)
{
    if (!m_router || !m_state) {
        return;
    }
    // A search typed on one browse page survives a direct switch to the other.
    if (!isBrowsePath(path())) {
        m_state->setSearchText(QString());
    }
    if (position == 0) {
        m_state->setCatalogFilter(CourseBrowseFilter::all);
    }
    m_router->go(studentRouteFor(position));
}

void StudentShellModel::search(const QString &text)
{
    if (searchEnabled() && m_state) {
        m_state->setSearchText(text);
    }
}

void StudentShellModel::clearSearch()
{
    search(QString());
}

void StudentShellModel::goBack()
{
    const QString where = path();
    if (!m_router) {
        return;
    }
    if (where.startsWith(QLatin1String("/courses/"))) {
        m_router->go(QStringLiteral("/catalog"));
    } else if (where.startsWith(QLatin1String("/support/"))) {
        m_router->go(QStringLiteral("/support"));
    }
}

void StudentShellModel::openProfile()
{
    if (m_router) {
        m_router->go(QStringLiteral("/settings"));
    }
}

void StudentShellModel::logout()
{
    if (m_session) {
        runDetached(m_session->logout(), lcShell(), "logout");
    }
}

QString StudentShellModel::offlineNotice() const
{
    return m_session ? m_session->state().offline.value_or(QString()) : QString();
}

void StudentShellModel::retryConnection()
{
    if (m_session) {
        runDetached(m_session->confirmSession(), lcShell(), "session confirmation");
    }
}

} // namespace lms
