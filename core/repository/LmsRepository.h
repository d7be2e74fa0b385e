/*
 * Declares one class whose coroutine methods each send a request, or read a cache, and hand back
 * decoded records. Its definitions are split in two: courses, learning and playback in one source
 * file, sign-in, profile, payments and support in the other. The object keeps no results of its
 * own; what lasts between calls lives in the client and caches it refers to. A running task uses
 * these members again after it suspends, so the repository must normally stay alive until its
 * tasks have finished.
 */
#pragma once

#include "api/ApiRequest.h"
#include "records/AccountRecords.h"
#include "records/Course.h"
#include "records/LearningRecords.h"
#include "records/PlaybackSession.h"
#include "records/PurchaseRecords.h"
#include "records/SupportRecords.h"
#include "storage/CachedResult.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace lms {

// Declarations are enough because the class holds these only by reference; source files that call
// them include the full headers.
class ApiClient;
class JsonCacheStore;
class MediaCacheStore;

// The message is never left to the caller to invent: sendOtp fills in a fixed text when the server
// gives none. needsName is true only when the server sends a JSON true.
struct SendOtpResult {
    QString message;
    bool needsName = false;
};

// Turns image bytes into the avatar to upload; the application supplies the image codec.
using ImageOptimizer = std::function<QByteArray(const QByteArray &)>;

// The only way pages reach the server: one operation per endpoint, decoded into records.
// Failures arrive as ApiException (request) or JsonTypeError (malformed answer).
class LmsRepository {
public:
    // Without an optimizer, avatar bytes are uploaded exactly as they were passed in.
    LmsRepository(ApiClient &api, JsonCacheStore &jsonCache, MediaCacheStore &mediaCache,
                  ImageOptimizer optimizer = {});

    // Courses, learning and playback.
    QCoro::Task<CachedListResult<Course>> catalogCached();
    // Keeps one cache entry per course and reports whether the course came from it.
    QCoro::Task<CachedItemResult<Course>> courseDetailCached(qint64 courseId);
    // Refreshes the entry that peekMyCoursesCache reads, so a peek shows what the last successful
    // call stored.
    QCoro::Task<CachedListResult<Course>> myCoursesCached();
    // The outer optional is empty when there is no usable entry; no request is made in either
    // case.
    QCoro::Task<std::optional<CachedListResult<Course>>> peekMyCoursesCache();
    QCoro::Task<QList<CoursePdfDoc>> coursePdfs(qint64 courseId);
    static QString coursePdfStreamPath(qint64 courseId, qint64 pdfId);
    QCoro::Task<PdfDownloadLink> issuePdfDownload(qint64 courseId, qint64 pdfId);
    QCoro::Task<CallSlotsPayload> courseCallSlots(qint64 courseId);
    QCoro::Task<QList<CallBooking>> myCourseCallBookings(qint64 courseId);
    // Texts are passed by value here and in the other coroutines: a reference could dangle once
    // the task suspends and the caller's argument is gone.
    QCoro::Task<CallBooking> bookCourseCall(qint64 courseId, QString startsAt);
    QCoro::Task<PlaybackSession> startPlayback(qint64 lessonId, bool prefetch = false);
    QCoro::Task<void> heartbeat(QString sessionToken, qint64 positionSeconds, qint64 playedSeconds, bool isPlaying);
    // Never fails: leaving the player must not wait on the network.
    QCoro::Task<void> endPlayback(QString sessionToken);
    QCoro::Task<void> completeLesson(qint64 lessonId);
    QCoro::Task<QList<LessonNote>> lessonNotes(std::optional<qint64> lessonId = std::nullopt);
    QCoro::Task<LessonNote> createLessonNote(qint64 lessonId, QString body, qint64 positionSeconds);
    QCoro::Task<LessonNote> updateLessonNote(qint64 noteId, QString body);
    QCoro::Task<void> deleteLessonNote(qint64 noteId);
    QCoro::Task<QList<BookmarkItem>> bookmarks();
    // The section id comes before the lesson id and both have the same type, so swapped arguments
    // compile without a warning.
    QCoro::Task<BookmarkItem> saveBookmark(QString kind, std::optional<qint64> faslId = std::nullopt,
                                           std::optional<qint64> lessonId = std::nullopt, qint64 positionSeconds = 0);
    // Takes the same identifying values as saveBookmark; pass the ones the bookmark was saved
    // with.
    QCoro::Task<void> removeBookmark(QString kind, std::optional<qint64> faslId = std::nullopt,
                                     std::optional<qint64> lessonId = std::nullopt);
    QCoro::Task<StudentStats> studentStats();
    QCoro::Task<QList<MeetingEvent>> studentMeetings();
    // Protected voice and PDF content; refuses pages and JSON errors posing as content.
    QCoro::Task<QByteArray> downloadAuthBytes(QString pathOrUrl);

    // Sign-in, profile, payments and support.
    QCoro::Task<SendOtpResult> sendOtp(QString phone);
    // name and nationalId reach the server only when they are set.
    QCoro::Task<LoginResult> verifyOtp(QString phone, QString code, std::optional<QString> name = std::nullopt,
                                       std::optional<QString> nationalId = std::nullopt);
    QCoro::Task<UserAccount> me();
    // Only sends the request; the JSON and media caches held here are left as they are.
    QCoro::Task<void> logout();
    QCoro::Task<UserAccount> updateProfile(QString name);
    QCoro::Task<UserAccount> uploadAvatarBytes(QByteArray imageBytes);
    QCoro::Task<ContactInfo> publicContact();
    QCoro::Task<PublicPaymentMethods> paymentMethods();
    QCoro::Task<CouponQuote> previewCoupon(qint64 courseId, QString code);
    // planMonths is brought into the range 1 to kMaxPlanMonths without an error, and a blank
    // coupon is left out.
    QCoro::Task<PurchaseStart> startPayment(qint64 courseId, qint64 planMonths, QString couponCode);
    QCoro::Task<ShebaReserveResult> reserveShebaPayment(qint64 courseId, qint64 planMonths, QString couponCode,
                                                        QString paymentInfo);
    QCoro::Task<QString> paymentStatus(qint64 purchaseId);
    QCoro::Task<QList<PurchaseRecord>> myPurchases();
    QCoro::Task<PurchaseStart> payInstallment(qint64 installmentId);
    QCoro::Task<PurchaseInstallment> extendInstallment(qint64 installmentId);
    QCoro::Task<void> submitShebaPaymentInfo(qint64 purchaseId, QString paymentInfo);
    QCoro::Task<void> submitShebaInstallmentInfo(qint64 installmentId, QString paymentInfo);
    QCoro::Task<QList<SupportTicket>> studentTickets(std::optional<QString> status = std::nullopt);
    QCoro::Task<SupportTicket> studentTicket(qint64 ticketId);
    QCoro::Task<SupportTicket> createTicket(QString subject, QString body,
                                            std::optional<qint64> courseId = std::nullopt);
    QCoro::Task<SupportTicket> replyTicket(qint64 ticketId, QString body);
    // Returns no ticket, unlike replyTicket; a caller that wants the updated conversation has to
    // ask for it with studentTicket.
    QCoro::Task<void> replyTicketVoice(qint64 ticketId, QString filePath, qint64 durationMs, QString body);
    QCoro::Task<SupportTicket> studentUpdateTicketStatus(qint64 ticketId, QString status);
    QCoro::Task<qint64> studentUnreadTicketCount();
    static QString ticketVoiceStreamPath(qint64 ticketId, qint64 messageId);

    // Upper limit for both startPayment and reserveShebaPayment. Raising it changes which plan
    // lengths are sent unaltered.
    static constexpr int kMaxPlanMonths = 4;

private:
    QCoro::Task<ApiResponse> send(ApiRequest request);
    // Falls back to the entry under cacheKey when the request fails; the key must therefore belong
    // to this path alone.
    QCoro::Task<CachedListResult<Course>> cachedCourseList(QString path, QString cacheKey);
    QCoro::Task<void> writeCache(QString key, Json data);

    // The client and the two caches are borrowed, not owned, and as references they cannot be
    // exchanged after construction.
    ApiClient &m_api;
    JsonCacheStore &m_jsonCache;
    MediaCacheStore &m_mediaCache;
    // May be empty, so it has to be tested before it is called.
    ImageOptimizer m_optimizer;
};

} // namespace lms
