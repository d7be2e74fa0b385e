#pragma once

#include "ClientAgainstServer.h"
#include "CourseTestSupport.h"
#include "application/AppServices.h"
#include "async/BlockingWait.h"
#include "navigation/AppRouter.h"
#include "resources/PageResources.h"
#include "services/WebAddressOpener.h"
#include "session/AppContainer.h"
#include "session/SessionNotifier.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>

namespace lms::test {

// Stands in for the desktop's browser: keeps the addresses it was given.
class RecordingBrowser final : public WebAddressOpener {
public:
    explicit RecordingBrowser(QList<QUrl> *opened) : m_opened(opened) { }
    bool openUrl(const QUrl &url) override
    {
        m_opened->append(url);
        return true;
    }

private:
    QList<QUrl> *m_opened;
};

// The application's page services against the embedded server, the browser replaced.
class LibraryPagesTest : public ClientAgainstServer {
protected:
    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        makeServices();
    }
    void TearDown() override
    {
        services.reset();
        router.reset();
        ClientAgainstServer::TearDown();
    }
    // For the current container; again after `startNewRun`.
    void makeServices()
    {
        services.reset();
        router.reset();
        router = std::make_unique<AppRouter>(container->session(), QStringLiteral("/catalog"));
        services = std::make_unique<AppServices>(*container, *router);
        services->pageResources().setWebOpener(std::make_unique<RecordingBrowser>(&opened));
    }

    template <typename Model> std::unique_ptr<Model> loaded(Model *model)
    {
        std::unique_ptr<Model> owned(model);
        EXPECT_TRUE(waitUntil([&] { return !owned->loading(); }));
        return owned;
    }

    QList<QUrl> opened;
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<AppServices> services;
};

// Signs up a number the server has never seen: a student who has bought and watched nothing.
inline bool signUpNewStudent(AppContainer &container, const QString &phone, const QString &nationalId)
{
    SessionNotifier &session = container.session();
    blockingWait(container.session().logout());
    if (!blockingWait(session.sendOtp(phone)).has_value()) {
        return false;
    }
    blockingWait(session.verifyOtp(QStringLiteral("12345"), QStringLiteral("سارا احمدی"), nationalId, phone));
    return session.state().signedIn();
}

// Adds a general meeting to the server's own database, as the platform's staff would.
inline bool addMeeting(const QString &dataDir, const QString &title, const QString &address)
{
    bool added = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("library-test"));
        db.setDatabaseName(dataDir + QStringLiteral("/platform.sqlite"));
        if (db.open()) {
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO meetings (course_id, title, description, meeting_url, "
                                          "starts_at, ends_at) VALUES (NULL, ?, '', ?, ?, ?)"));
            const qint64 start = QDateTime::currentSecsSinceEpoch() + 8 * 86400;
            insert.addBindValue(title);
            insert.addBindValue(address);
            insert.addBindValue(start);
            insert.addBindValue(start + 3600);
            added = insert.exec();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("library-test"));
    return added;
}

} // namespace lms::test
