/*
 * Carries out the sign-in, profile, payment and support requests, each as a coroutine that builds
 * a body, passes it to send() and decodes the answer. The ResponseEnvelope helper follows the
 * shape of the answer: accounts sit under "user", single values are picked out with member(), and
 * the rest go through dataItem, dataList or topLevel. Signing in takes two steps, sendOtp and then
 * verifyOtp with the code. Nothing here falls back to the JSON cache, so failures reach the
 * caller.
 */
#include "api/ApiClient.h"
#include "repository/LmsRepository.h"
#include "repository/ResponseEnvelope.h"
#include "storage/MediaCacheStore.h"
#include "text/AsciiDigits.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

// Sign-in, profile, payments and support.
namespace lms {

using namespace ResponseEnvelope;

namespace {

// The JSON values hold UTF-8 strings while QString is UTF-16, so texts are converted before they
// are stored in a body.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Payment bodies: course, plan limited to what the platform offers, then the optional texts.
Json paymentBody(qint64 courseId, qint64 planMonths, const QString &couponCode)
{
    Json body = Json::object();
    body["course_id"] = courseId;
    // Out-of-range plans are adjusted, not refused: 0 becomes 1, 3 stays 3 and 9 becomes 4. The
    // type is spelled out because std::clamp needs one common type and kMaxPlanMonths is an int.
    body["plan_months"] = std::clamp<qint64>(planMonths, 1, LmsRepository::kMaxPlanMonths);
    // A coupon of spaces only counts as none, and the member is then left out and not sent empty.
    if (const QString coupon = couponCode.trimmed(); !coupon.isEmpty()) {
        body["coupon_code"] = utf8(coupon);
    }
    return body;
}

} // namespace

QCoro::Task<SendOtpResult> LmsRepository::sendOtp(QString phone)
{
    Json body = Json::object();
    // verifyOtp converts the phone in the same way. Both steps must keep doing so, or the code
    // would be checked against a differently written number.
    body["phone"] = utf8(AsciiDigits::convert(phone));
    body["client"] = "user";
    const ApiResponse r = co_await send(ApiRequest::post(QStringLiteral("/api/auth/otp/send"), body));
    const Json &message = member(r.body, "message");
    // A null message is accepted and replaced by a fixed text below; a number, list or object is a
    // malformed answer.
    if (!message.is_null() && !message.is_string()) {
        throw JsonTypeError(QStringLiteral("message"), QStringLiteral("a text"));
    }
    const Json &needsName = member(r.body, "needs_name");
    // The type is tested before the value is read, so a needs_name of another type counts as false
    // and does not fail a code that was already sent.
    co_return SendOtpResult{message.is_string() ? jsonText(message) : QStringLiteral("کد ارسال شد."),
                            needsName.is_boolean() && needsName.get<bool>()};
}

// The optional values are sent whenever they are set, even if the text is empty; a caller with
// nothing to send must pass nullopt.
QCoro::Task<LoginResult> LmsRepository::verifyOtp(QString phone, QString code, std::optional<QString> name,
                                                  std::optional<QString> nationalId)
{
    Json body = Json::object();
    body["phone"] = utf8(AsciiDigits::convert(phone));
    body["code"] = utf8(AsciiDigits::convert(code));
    body["client"] = "user";
    if (name) {
        body["name"] = utf8(*name);
    }
    if (nationalId) {
        body["national_id"] = utf8(*nationalId);
    }
    const ApiResponse r = co_await send(ApiRequest::post(QStringLiteral("/api/auth/otp/verify"), body));
    co_return topLevel<LoginResult>(r.body);
}

QCoro::Task<UserAccount> LmsRepository::me()
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/auth/me")));
    co_return memberItem<UserAccount>(r.body, "user");
}

QCoro::Task<void> LmsRepository::logout()
{
    co_await send(ApiRequest{"POST", QStringLiteral("/api/auth/logout")});
}

// Returns the account from the server's answer, so the caller can replace its copy without a
// further call to me().
QCoro::Task<UserAccount> LmsRepository::updateProfile(QString name)
{
    const Json payload = Json{{"name", utf8(name)}};
    const ApiResponse r = co_await send(ApiRequest::withJson("PUT", QStringLiteral("/api/auth/profile"), payload));
    co_return memberItem<UserAccount>(r.body, "user");
}

QCoro::Task<UserAccount> LmsRepository::uploadAvatarBytes(QByteArray imageBytes)
{
    // An empty std::function tests as false; calling it would throw, so the original bytes are
    // used in that case.
    const QByteArray optimized = m_optimizer ? m_optimizer(imageBytes) : imageBytes;
    ApiRequest request{"POST", QStringLiteral("/api/auth/avatar")};
    request.body = MultipartForm{
        {}, {{QStringLiteral("avatar"), optimized, QStringLiteral("avatar.jpg"), QStringLiteral("image/jpeg")}}};
    const ApiResponse r = co_await send(request);
    UserAccount account = memberItem<UserAccount>(r.body, "user");
    // The picture may have changed while its address stayed the same, so what the media cache
    // holds for that address is dropped. This comes after the answer is decoded, so a failed
    // upload leaves the cache untouched. An account without an address has nothing to drop.
    if (account.avatarUrl && !account.avatarUrl->isEmpty()) {
        m_mediaCache.invalidate(*account.avatarUrl);
    }
    co_return account;
}

QCoro::Task<ContactInfo> LmsRepository::publicContact()
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/public/contact")));
    co_return dataItem<ContactInfo>(r.body);
}

QCoro::Task<PublicPaymentMethods> LmsRepository::paymentMethods()
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/payment-methods")));
    co_return dataItem<PublicPaymentMethods>(r.body);
}

QCoro::Task<CouponQuote> LmsRepository::previewCoupon(qint64 courseId, QString code)
{
    Json body = Json::object();
    body["course_id"] = courseId;
    body["code"] = utf8(code);
    const ApiResponse r = co_await send(ApiRequest::post(QStringLiteral("/api/coupons/preview"), body));
    co_return topLevel<CouponQuote>(r.body);
}

QCoro::Task<PurchaseStart> LmsRepository::startPayment(qint64 courseId, qint64 planMonths, QString couponCode)
{
    const ApiResponse r = co_await send(
        ApiRequest::post(QStringLiteral("/api/payments/start"), paymentBody(courseId, planMonths, couponCode)));
    co_return topLevel<PurchaseStart>(r.body);
}

// Sends the same course, plan and coupon members as startPayment, so the limits in paymentBody
// apply to both ways of paying.
QCoro::Task<ShebaReserveResult> LmsRepository::reserveShebaPayment(qint64 courseId, qint64 planMonths,
                                                                   QString couponCode, QString paymentInfo)
{
    Json body = paymentBody(courseId, planMonths, couponCode);
    // Blank payment details are left out; they can be sent later with submitShebaPaymentInfo.
    if (const QString info = paymentInfo.trimmed(); !info.isEmpty()) {
        body["payment_info"] = utf8(info);
    }
    const ApiResponse r = co_await send(ApiRequest::post(QStringLiteral("/api/payments/reserve-sheba"), body));
    co_return topLevel<ShebaReserveResult>(r.body);
}

QCoro::Task<QString> LmsRepository::paymentStatus(qint64 purchaseId)
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/payments/%1").arg(purchaseId)));
    const Json &status = member(r.body, "status");
    // The status is the whole answer here, so a missing or null one is an error and no default
    // takes its place. The text is returned as received, without a check against known values.
    if (!status.is_string()) {
        throw JsonTypeError(QStringLiteral("status"), QStringLiteral("a text (required)"));
    }
    co_return jsonText(status);
}

QCoro::Task<QList<PurchaseRecord>> LmsRepository::myPurchases()
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/payments")));
    co_return dataList<PurchaseRecord>(r.body);
}

// Answers with the same record as startPayment, so a caller can handle both results in one way:
// open the payment address, or see that nothing is left to pay.
QCoro::Task<PurchaseStart> LmsRepository::payInstallment(qint64 installmentId)
{
    const ApiResponse r
        = co_await send(ApiRequest{"POST", QStringLiteral("/api/payments/installments/%1/pay").arg(installmentId)});
    co_return topLevel<PurchaseStart>(r.body);
}

// Returns the single instalment from the answer; a PurchaseRecord fetched earlier by myPurchases
// keeps its old copy until the caller replaces it.
QCoro::Task<PurchaseInstallment> LmsRepository::extendInstallment(qint64 installmentId)
{
    const ApiResponse r
        = co_await send(ApiRequest{"POST", QStringLiteral("/api/payments/installments/%1/extend").arg(installmentId)});
    co_return dataItem<PurchaseInstallment>(r.body);
}

// The details are trimmed but always sent, even when nothing remains, so a caller that does not
// want to send a blank text must check first.
QCoro::Task<void> LmsRepository::submitShebaPaymentInfo(qint64 purchaseId, QString paymentInfo)
{
    const Json payload = Json{{"payment_info", utf8(paymentInfo.trimmed())}};
    co_await send(ApiRequest::post(QStringLiteral("/api/payments/%1/sheba-info").arg(purchaseId), payload));
}

// Takes an instalment's id, not the purchase id that submitShebaPaymentInfo expects. Both are
// plain integers, so the compiler does not catch a mix-up.
QCoro::Task<void> LmsRepository::submitShebaInstallmentInfo(qint64 installmentId, QString paymentInfo)
{
    const Json payload = Json{{"payment_info", utf8(paymentInfo.trimmed())}};
    co_await send(
        ApiRequest::post(QStringLiteral("/api/payments/installments/%1/sheba-info").arg(installmentId), payload));
}

QCoro::Task<QList<SupportTicket>> LmsRepository::studentTickets(std::optional<QString> status)
{
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/tickets"));
    // An unset status and an empty one mean the same: no filter is sent.
    if (status && !status->isEmpty()) {
        request.query = {{QStringLiteral("status"), *status}};
    }
    const ApiResponse r = co_await send(request);
    co_return dataList<SupportTicket>(r.body);
}

QCoro::Task<SupportTicket> LmsRepository::studentTicket(qint64 ticketId)
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/tickets/%1").arg(ticketId)));
    co_return dataItem<SupportTicket>(r.body);
}

QCoro::Task<SupportTicket> LmsRepository::createTicket(QString subject, QString body, std::optional<qint64> courseId)
{
    Json json = Json::object();
    json["subject"] = utf8(subject);
    json["body"] = utf8(body);
    // A ticket that concerns no particular course is sent without the member, not with null or 0.
    if (courseId) {
        json["course_id"] = *courseId;
    }
    const ApiResponse r = co_await send(ApiRequest::post(QStringLiteral("/api/tickets"), json));
    co_return dataItem<SupportTicket>(r.body);
}

QCoro::Task<SupportTicket> LmsRepository::replyTicket(qint64 ticketId, QString body)
{
    const Json payload = Json{{"body", utf8(body)}};
    const ApiResponse r
        = co_await send(ApiRequest::post(QStringLiteral("/api/tickets/%1/messages").arg(ticketId), payload));
    co_return dataItem<SupportTicket>(r.body);
}

// Sends a recording with its length and an optional text as one multipart form. The file is opened
// before anything is sent, so an unreadable one throws StateError without a request.
QCoro::Task<void> LmsRepository::replyTicketVoice(qint64 ticketId, QString filePath, qint64 durationMs, QString body)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw StateError(QStringLiteral("voice file cannot be read"));
    }
    MultipartForm form;
    // The whole recording is read into memory. Only the file's own name is sent:
    // "/tmp/rec/note.ogg" goes out as "note.ogg", so the local folder is not revealed.
    form.files = {{QStringLiteral("voice"), file.readAll(), QFileInfo(filePath).fileName(), QString()}};
    // Form fields are text, so the duration is written as digits, for example 4200 as "4200".
    form.fields = {{QStringLiteral("duration_ms"), QString::number(durationMs)}};
    if (const QString text = body.trimmed(); !text.isEmpty()) {
        form.fields.append({QStringLiteral("body"), text});
    }
    ApiRequest request{"POST", QStringLiteral("/api/tickets/%1/messages/voice").arg(ticketId)};
    // The form is moved into the request and must not be used after this.
    request.body = std::move(form);
    co_await send(request);
}

// The status text is passed on unchecked; the returned ticket shows the state the server reports
// after the request.
QCoro::Task<SupportTicket> LmsRepository::studentUpdateTicketStatus(qint64 ticketId, QString status)
{
    const Json payload = Json{{"status", utf8(status)}};
    const ApiResponse r
        = co_await send(ApiRequest::post(QStringLiteral("/api/tickets/%1/status").arg(ticketId), payload));
    co_return dataItem<SupportTicket>(r.body);
}

QCoro::Task<qint64> LmsRepository::studentUnreadTicketCount()
{
    const ApiResponse r = co_await send(ApiRequest::get(QStringLiteral("/api/tickets/unread-count")));
    const Json &count = member(r.body, "count");
    // A null count means no unread tickets, while a value of another type, such as the text "3",
    // is reported as malformed.
    if (count.is_null()) {
        co_return 0;
    }
    if (!count.is_number()) {
        throw JsonTypeError(QStringLiteral("count"), QStringLiteral("a number"));
    }
    co_return jsonInt(count);
}

// Only builds the path, for use with downloadAuthBytes. The ticket id comes first: ticket 5 and
// message 9 give "/api/tickets/5/messages/9/voice".
QString LmsRepository::ticketVoiceStreamPath(qint64 ticketId, qint64 messageId)
{
    return QStringLiteral("/api/tickets/%1/messages/%2/voice").arg(ticketId).arg(messageId);
}

} // namespace lms
