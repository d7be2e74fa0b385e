#pragma once

#include "AppExport.h"
#include "resources/CourseListResource.h"
#include "resources/PageLoad.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

class AppRouter;
class LmsRepository;
class PageResources;
class UnreadTicketsPoller;

// What a new ticket sends, cleaned: the subject cut to 180 characters, the message to 5000.
struct TicketDraft {
    QString subject;
    QString body;
    std::optional<qint64> courseId;

    static TicketDraft from(const QString &subject, const QString &message, qint64 courseId);
};

// The new-ticket form: subject, message and an optional course from the catalogue. Empty
// texts are sent as they are and the server's answer decides.
class LMS_APP_EXPORT NewTicketViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for the new-ticket form")

    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY textChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY textChanged)
    Q_PROPERTY(QStringList courseTitles READ courseTitles NOTIFY coursesChanged)
    Q_PROPERTY(bool coursesLoading READ coursesLoading NOTIFY coursesChanged)
    Q_PROPERTY(bool coursesAvailable READ coursesAvailable NOTIFY coursesChanged)
    Q_PROPERTY(int courseIndex READ courseIndex WRITE setCourseIndex NOTIFY courseIndexChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)

public:
    static constexpr qsizetype kSubjectLimit = 180;

    NewTicketViewModel(LmsRepository &repository, PageResources &resources, UnreadTicketsPoller &unread,
                       AppRouter &router, QObject *parent = nullptr);

    [[nodiscard]] QString subject() const { return m_subject; }
    void setSubject(const QString &subject);
    [[nodiscard]] QString message() const { return m_message; }
    void setMessage(const QString &message);
    // "عمومی" (no course) first, then the catalogue's courses.
    [[nodiscard]] QStringList courseTitles() const;
    // The course picker waits for the catalogue; the form itself is there at once.
    [[nodiscard]] bool coursesLoading() const { return m_courses.loading(); }
    [[nodiscard]] bool coursesAvailable() const;
    [[nodiscard]] int courseIndex() const { return m_courseIndex; }
    void setCourseIndex(int index);
    // The chosen course's id, none for "عمومی".
    [[nodiscard]] std::optional<qint64> chosenCourseId() const;
    [[nodiscard]] QString errorText() const { return m_error.value_or(QString()); }
    [[nodiscard]] bool busy() const { return m_busy; }

    Q_INVOKABLE void submit();
    QCoro::Task<void> submitTask();
    Q_INVOKABLE void goBack();

signals:
    void textChanged();
    void coursesChanged();
    void courseIndexChanged();
    void stateChanged();

private:
    AppRouter &m_router;
    LmsRepository &m_repository;
    CourseListResource &m_catalog;
    ResourceWatch m_catalogWatch;
    PageLoad m_courses{[this] { emit coursesChanged(); }};
    QPointer<UnreadTicketsPoller> m_unread;
    QString m_subject;
    QString m_message;
    int m_courseIndex = 0;
    std::optional<QString> m_error;
    bool m_busy = false;
};

} // namespace lms
