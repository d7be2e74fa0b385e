/*
 * Picks the sentence shown for a failure. The exception_ptr overload rethrows to learn the type
 * and passes an ApiException to the other overload. That one tries its sources from the most to
 * the least specific: the server's own body, the signing error's text, the error kind, the status
 * and last the exception's message. The first source that fits wins, so the order of the checks
 * decides what the user reads.
 */
#include "api/ApiMessages.h"

#include "errors/Errors.h"

#include <algorithm>

namespace lms::ApiMessages {

namespace {

const QString kInvalidInput = QStringLiteral("اطلاعات واردشده معتبر نیست. دوباره بررسی کنید.");
const QString kSessionExpired = QStringLiteral("نشست منقضی شده. دوباره وارد شوید.");
const QString kNetwork = QStringLiteral("خطای شبکه. اتصال به سرور را بررسی کنید.");
const QString kUnreadableAnswer = QStringLiteral("پاسخ سرور خوانا نبود. لطفاً دوباره تلاش کنید.");
const QString kFailed = QStringLiteral("ارتباط با سرور درست انجام نشد. لطفاً دوباره تلاش کنید.");

// One UTF-16 unit in U+0600 to U+06FF is enough, so a mixed text such as "HTTP خطا" counts as
// Persian.
bool hasPersianLetter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; });
}

QString humanizedOrSame(const QString &text)
{
    return humanizeValidationKey(text).value_or(text);
}

// Recognises signing errors by a fragment of their English text. Whoever rewords those errors must
// keep the fragments, or the match is lost and the caller falls back to its other texts.
std::optional<QString> fromSigningError(const QString &text)
{
    if (text.contains(QLatin1String("LMS_CLIENT_SECRET"))) {
        return configurationSentence();
    }
    if (text.contains(QLatin1String("Session gate secret"))) {
        return kSessionExpired;
    }
    return std::nullopt;
}

} // namespace

QString configurationSentence()
{
    return QStringLiteral("پیکربندی اپ ناقص است (LMS_CLIENT_SECRET). برنامه را با تعریف این تنظیم دوباره بسازید.");
}

// Returns nothing for text that is not a validation key, so callers can tell a key from a ready
// sentence. Case and outer spaces are ignored: " Validation.Required" still matches. Prefixes also
// catch longer keys, such as "validation.required_if".
std::optional<QString> humanizeValidationKey(const QString &text)
{
    const QString key = text.trimmed().toLower();
    if (key.startsWith(QLatin1String("validation.min.string"))) {
        return QStringLiteral("متن واردشده کوتاه است. حداقل 3 کاراکتر بنویسید.");
    }
    if (key.startsWith(QLatin1String("validation.required"))) {
        return QStringLiteral("این فیلد الزامی است.");
    }
    if (key.startsWith(QLatin1String("validation.max.string"))) {
        return QStringLiteral("متن واردشده بیش از حد طولانی است.");
    }
    // Must stay after the specific prefixes, which it would otherwise swallow.
    // "validation.min.numeric", for one, matches none of them and ends here.
    if (key.startsWith(QLatin1String("validation."))) {
        return kInvalidInput;
    }
    return std::nullopt;
}

QString messageFromValidation(const Json &body)
{
    const auto errors = body.find("errors");
    if (errors != body.end() && errors->is_object() && !errors->empty()) {
        // Only the first entry of the first field is shown: {"errors":{"a":["x","y"]}} gives "x".
        // An empty array or empty string there falls through to "message".
        const Json &first = errors->begin().value();
        if (first.is_array() && !first.empty()) {
            return humanizedOrSame(jsonText(first.front()));
        }
        if (first.is_string() && !first.get_ref<const std::string &>().empty()) {
            return humanizedOrSame(jsonText(first));
        }
    }
    const auto message = body.find("message");
    if (message == body.end() || !message->is_string() || message->get_ref<const std::string &>().empty()) {
        return kInvalidInput;
    }
    return humanizedOrSame(jsonText(*message));
}

QString messageFrom(const ApiException &error)
{
    const std::optional<int> status = error.status();
    // Points into the exception's own response, so it is valid only as long as error lives.
    const Json *body = error.response() ? &error.response()->body : nullptr;

    // An empty status never equals 422. A 422 whose body is not an object goes on to the general
    // checks below.
    if (status == 422 && body != nullptr && body->is_object()) {
        return messageFromValidation(*body);
    }
    if (body != nullptr && body->is_object()) {
        const auto message = body->find("message");
        if (message != body->end() && message->is_string()) {
            const QString text = jsonText(*message);
            if (const auto human = humanizeValidationKey(text)) {
                return *human;
            }
            // This bare English text says nothing to the user, so it is replaced; other texts that
            // are not validation keys are returned as the server sent them.
            if (text.toLower() == QLatin1String("server error")) {
                return QStringLiteral("خطای سرور رخ داد. لطفاً دوباره تلاش کنید.");
            }
            return text;
        }
    }
    // Reached only when the body held no message string. A state error with neither known fragment
    // falls through to the checks below.
    if (error.underlying().type == ApiUnderlyingError::Type::state) {
        if (const auto sentence = fromSigningError(error.underlying().text)) {
            return *sentence;
        }
    }
    if (error.message().contains(QLatin1String("LMS_CLIENT_SECRET"))) {
        return configurationSentence();
    }
    // The kind goes before the status; kinds not listed, such as badResponse or receiveTimeout,
    // are left to the status switch.
    switch (error.kind()) {
    case ApiErrorKind::badCertificate:
        return QStringLiteral("گواهی امنیتی سرور پذیرفته نشد.");
    case ApiErrorKind::connectionError:
    case ApiErrorKind::connectTimeout:
        return kNetwork;
    default:
        break;
    }
    // The 0 stands for "no response" and matches no case, so such an error goes on to its own
    // message.
    switch (status.value_or(0)) {
    case 402:
        return QStringLiteral("برای دیدن این درس باید دوره را بخرید.");
    case 403:
        return QStringLiteral("اجازه این عملیات وجود ندارد.");
    case 404:
        return QStringLiteral("مورد درخواستی یافت نشد یا دیگر در دسترس نیست.");
    case 500:
        return QStringLiteral("خطای سرور. لطفاً دوباره تلاش کنید.");
    default:
        break;
    }
    if (!error.message().isEmpty()) {
        return error.message();
    }
    return kNetwork;
}

QString messageFrom(const std::exception_ptr &error)
{
    try {
        // The pointer must not be null, which std::rethrow_exception requires. Rethrowing is how
        // the stored exception's type is found; the handlers are tried from top to bottom, so
        // catch (...) has to stay last.
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return messageFrom(e);
    } catch (const StateError &e) {
        // A state error can arrive here directly, without an ApiException around it, so the
        // signing fragments are checked again.
        return fromSigningError(e.message()).value_or(e.displayText());
    } catch (const JsonTypeError &) {
        // An answer of the wrong shape: the decoder's English names a member, not a sentence.
        return kUnreadableAnswer;
    } catch (const FormatError &) {
        return kUnreadableAnswer;
    } catch (...) {
        // Errors of our own steps (the stream proxy's, for one) keep their Persian text; an
        // English description is for the log, not for the student.
        const QString text = describeException(std::current_exception());
        return hasPersianLetter(text) ? text : kFailed;
    }
}

} // namespace lms::ApiMessages
