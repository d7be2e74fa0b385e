#pragma once

#include "AppExport.h"
#include "PlayerPageInputs.h"
#include "checkout/CheckoutTexts.h"
#include "records/Course.h"
#include "records/PurchaseRecords.h"
#include "resources/PageLoad.h"
#include "support/ContactActions.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

class AppContainer;
class AppRouter;
class CheckoutModel;
class PageResources;

// The page of one course: shows the cached copy at once, refreshes it from the server, opens
// lessons in the player, toggles chapter and lesson bookmarks and follows a paid purchase.
// The shell shows `heading` while the page lives (cleared by `leave()`), pushes the player
// on `openPlayerRequested` and calls `reload()` when the player closes.
class LMS_APP_EXPORT CourseDetailViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for a course page")

    Q_PROPERTY(qint64 courseId READ courseId CONSTANT)
    Q_PROPERTY(bool hasCourse READ hasCourse NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString actionError READ actionError NOTIFY changed)
    Q_PROPERTY(QVariantMap progressSummary READ progressSummary NOTIFY courseChanged)
    Q_PROPERTY(QString title READ title NOTIFY courseChanged)
    Q_PROPERTY(QString description READ description NOTIFY courseChanged)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY courseChanged)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY courseChanged)
    Q_PROPERTY(bool owned READ owned NOTIFY courseChanged)
    Q_PROPERTY(QVariantMap price READ price NOTIFY changed)
    Q_PROPERTY(QVariantList fasls READ fasls NOTIFY courseChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(lms::ContactActions *contact READ contact CONSTANT)
    Q_PROPERTY(QString heading READ heading NOTIFY headingChanged)
    Q_PROPERTY(lms::CheckoutModel *checkout READ checkout CONSTANT)

public:
    CourseDetailViewModel(AppContainer &container, PageResources &resources, AppRouter &router, qint64 courseId,
                          std::optional<qint64> lessonId = std::nullopt,
                          std::optional<qint64> startSeconds = std::nullopt, QObject *parent = nullptr);

    [[nodiscard]] qint64 courseId() const { return m_courseId; }
    [[nodiscard]] bool hasCourse() const { return m_course.has_value(); }
    [[nodiscard]] bool loading() const { return m_load.loading(); }
    // Only while no course is shown; once one is, a failure is the summary card's `actionError`.
    [[nodiscard]] QString errorText() const { return m_load.errorText(); }
    [[nodiscard]] QString actionError() const { return m_actionError.value_or(QString()); }
    [[nodiscard]] const std::optional<Course> &course() const { return m_course; }
    [[nodiscard]] QVariantMap progressSummary() const;
    [[nodiscard]] QString title() const { return m_course ? m_course->title : QString(); }
    [[nodiscard]] QString description() const { return m_course ? m_course->description : QString(); }
    [[nodiscard]] QString metaLine() const;
    [[nodiscard]] QString coverUrl() const { return m_course ? m_course->coverUrl.value_or(QString()) : QString(); }
    [[nodiscard]] bool owned() const { return m_course && m_course->hasPurchase; }
    // {original: struck-through full price or "", payable, discount: line or ""}
    [[nodiscard]] QVariantMap price() const;
    // Chapters with their lesson rows, everything the outline shows.
    [[nodiscard]] QVariantList fasls() const;
    [[nodiscard]] QString statusMessage() const;
    // "paid", "failed" or "pending": the colour of the status line.
    [[nodiscard]] QString statusTone() const;
    [[nodiscard]] const std::optional<CheckoutNotice> &notice() const { return m_notice; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<PublicPaymentMethods> &paymentMethods() const { return m_paymentMethods; }
    // The contact card's buttons; not loaded until the answer.
    [[nodiscard]] ContactActions *contact() const { return m_contact; }
    [[nodiscard]] QString heading() const { return m_heading; }
    // Coupon, plan and payment of a course not owned yet.
    [[nodiscard]] CheckoutModel *checkout() const { return m_checkout; }
    [[nodiscard]] const std::optional<CouponQuote> &couponQuote() const { return m_couponQuote; }
    [[nodiscard]] std::optional<qint64> pendingPurchaseId() const { return m_pendingPurchaseId; }
    [[nodiscard]] bool autoOpenDone() const { return m_autoOpenDone; }
    // The lessons whose description accordion the student left open.
    [[nodiscard]] const QSet<qint64> &openDescriptions() const { return m_openDescriptions; }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void openLesson(qint64 lessonId);
    Q_INVOKABLE void playPrimary();
    Q_INVOKABLE void toggleLessonBookmark(qint64 lessonId);
    Q_INVOKABLE void toggleFaslBookmark(qint64 faslId);
    // The outline's rows are rebuilt on every reload (back from the player, after a bookmark or
    // a payment); the page keeps which description accordions are open so that they stay so.
    Q_INVOKABLE void setDescriptionOpen(qint64 lessonId, bool open);
    // The application became active again (also at the first build while active).
    Q_INVOKABLE void applicationBecameActive();
    Q_INVOKABLE void requestContact();
    Q_INVOKABLE void goToPayments();
    // The page goes away: the shell heading returns to its fixed text.
    Q_INVOKABLE void leave();

    QCoro::Task<void> reloadTask();
    QCoro::Task<void> toggleLessonBookmarkTask(qint64 lessonId);
    QCoro::Task<void> toggleFaslBookmarkTask(qint64 faslId);
    QCoro::Task<void> resumeCheck();
    // The checkout's news that the server reports the course paid.
    QCoro::Task<void> afterPaidSuccess();
    // The player's inputs for `lesson`, or none when no course is shown or nobody is signed in.
    [[nodiscard]] std::optional<PlayerPageInputs> playerInputs(const Lesson &lesson,
                                                               std::optional<qint64> seekSeconds) const;
    void openPlayer(const Lesson &lesson, std::optional<qint64> seekSeconds = std::nullopt);

    // Checkout state written by the checkout.
    void setPendingPurchaseId(std::optional<qint64> purchaseId);
    void setCouponQuote(std::optional<CouponQuote> quote);
    void setNotice(std::optional<CheckoutNotice> notice);
    void setBusy(bool busy);
    void setActionError(std::optional<QString> error);

signals:
    // The page state (loading, errors, status, checkout).
    void changed();
    // The course on screen: everything the outline draws from it.
    void courseChanged();
    void headingChanged();
    // {lessonId, courseId, lesson, course, user, seekSeconds?}
    void openPlayerRequested(const lms::PlayerPageInputs &inputs);
    // After a paid purchase of a course now owned: ask whether to pick the instructor call.
    void callBookingPromptRequested(qint64 courseId);

private:
    void show(Course course);
    void tryAutoOpen();
    void scheduleHeading();
    QCoro::Task<void> toggleBookmark(QString kind, qint64 id, std::optional<qint64> faslId, bool bookmarked);

    AppContainer &m_container;
    AppRouter &m_router;
    QPointer<PageResources> m_resources;
    qint64 m_courseId;
    std::optional<qint64> m_lessonInput;
    std::optional<qint64> m_startSeconds;
    std::optional<Course> m_course;
    PageLoad m_load{[this] { emit changed(); }};
    std::optional<QString> m_actionError;
    std::optional<CheckoutNotice> m_notice;
    std::optional<PublicPaymentMethods> m_paymentMethods;
    std::optional<CouponQuote> m_couponQuote;
    std::optional<qint64> m_pendingPurchaseId;
    QString m_heading;
    bool m_busy = false;
    bool m_autoOpenTried = false;
    bool m_autoOpenDone = false;
    bool m_left = false;
    QSet<qint64> m_openDescriptions;
    CheckoutModel *m_checkout;
    ContactActions *m_contact;
};

} // namespace lms
