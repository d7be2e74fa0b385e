/*
 * Holds what the student types on the login card and runs a two-step sign-in. submit() goes to
 * sendCode() until a code request has succeeded, and to verify() from then on. The answer to the
 * code request also tells whether a name is needed; if so, verify() checks the name and national
 * id before it contacts the session. Both coroutines share m_busy, so one request runs at a time,
 * and both convert the digit fields before using them.
 */
#include "login/LoginViewModel.h"

#include "AppLogging.h"
#include "async/Detached.h"
#include "formats/NationalIdInput.h"
#include "session/SessionNotifier.h"
#include "text/AsciiDigits.h"

namespace lms {

LoginViewModel::LoginViewModel(SessionNotifier &session, QObject *parent) : QObject(parent), m_session(&session)
{
    // errorText() reads the session's state, so a change there must reach the view as changed()
    // too.
    connect(&session, &SessionNotifier::stateChanged, this, &LoginViewModel::changed);
}

// Like the other setters, stays silent when the text is the same, so a field that writes back the
// value it was just given does not start another round of changed().
void LoginViewModel::setName(const QString &value)
{
    if (value != m_name) {
        m_name = value;
        emit changed();
    }
}

void LoginViewModel::setNationalId(const QString &value)
{
    if (value != m_nationalId) {
        m_nationalId = value;
        emit changed();
    }
}

void LoginViewModel::setPhone(const QString &value)
{
    if (value != m_phone) {
        m_phone = value;
        emit changed();
    }
}

void LoginViewModel::setCode(const QString &value)
{
    if (value != m_code) {
        m_code = value;
        emit changed();
    }
}

QString LoginViewModel::subtitle() const
{
    return signupMode() ? QStringLiteral("حساب جدید است؛ نام و کد ملی را وارد کنید و کد پیامک را بزنید.")
                        : QStringLiteral("با شماره موبایل وارد شوید. کد پیامک را بعد از ارسال وارد کنید.");
}

QString LoginViewModel::errorText() const
{
    // The last failure's sentence is gone while the next attempt runs: a second wrong code is then
    // shown, and read out, anew, and a sentence still up when the page leaves is not read as it goes.
    if (m_busy) {
        return {};
    }
    // A local message hides the session's error until a later verify() gets past its checks and
    // clears it.
    if (!m_localError.isEmpty()) {
        return m_localError;
    }
    return m_session ? m_session->state().error.value_or(QString()) : QString();
}

QString LoginViewModel::buttonLabel() const
{
    return m_codeSent ? QStringLiteral("ورود") : QStringLiteral("ارسال کد");
}

// Emits nothing itself: both callers raise changed() afterwards, and that shows the converted
// digits in the fields.
void LoginViewModel::normaliseDigitBuffers()
{
    m_phone = AsciiDigits::convert(m_phone);
    m_code = AsciiDigits::convert(m_code);
    m_nationalId = AsciiDigits::convert(m_nationalId);
}

void LoginViewModel::submit()
{
    // Started without waiting; a failure is logged, the page shows the session's sentence.
    if (m_codeSent) {
        runDetached(verify(), lcLogin(), "code check");
    } else {
        runDetached(sendCode(), lcLogin(), "code request");
    }
}

QCoro::Task<void> LoginViewModel::sendCode()
{
    if (m_busy || !m_session) {
        co_return;
    }
    normaliseDigitBuffers();
    // Raised before the co_await, so a second press during the request returns at the guard above.
    m_busy = true;
    emit changed();
    QPointer<LoginViewModel> self(this);
    std::optional<SendOtpOutcome> outcome;
    std::exception_ptr failure;
    try {
        const QString phone = m_phone.trimmed();
        outcome = co_await m_session->sendOtp(phone);
    } catch (...) {
        failure = std::current_exception();
    }
    // The view model can be destroyed while the request runs; members may be touched again only
    // after this check.
    if (!self) {
        co_return;
    }
    m_busy = false;
    if (outcome) {
        // A failed request leaves outcome empty and m_codeSent as it was. Only the first success
        // moves the focus; a repeated send leaves it alone.
        const bool wasSent = m_codeSent;
        m_codeSent = true;
        m_needsName = outcome->needsName;
        if (!wasSent) {
            emit focusRequested(m_needsName ? NameField : CodeField);
        }
    }
    emit changed();
    // Rethrown last, so the page is usable again before the error reaches runDetached().
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> LoginViewModel::verify()
{
    if (m_busy || !m_session) {
        co_return;
    }
    normaliseDigitBuffers();
    if (signupMode()) {
        QString problem;
        Field field = NameField;
        // The first problem found wins: with both name and id blank, the student sees the name
        // sentence and the focus goes to NameField. No request is made.
        if (m_name.trimmed().isEmpty()) {
            problem = QStringLiteral("نام برای ساخت حساب الزامی است.");
        } else if (NationalIdInput::digitsOnly(m_nationalId).isEmpty()) {
            problem = QStringLiteral("کد ملی برای ساخت حساب الزامی است.");
            field = NationalIdField;
        } else if (!NationalIdInput::isValid(m_nationalId)) {
            problem = QStringLiteral("کد ملی معتبر وارد کنید.");
            field = NationalIdField;
        }
        if (!problem.isEmpty()) {
            m_localError = problem;
            emit changed();
            emit focusRequested(field);
            co_return;
        }
    }
    m_localError.clear();
    m_busy = true;
    emit changed();
    QPointer<LoginViewModel> self(this);
    // Outside sign-up the name and national id are passed empty, even if their fields hold text.
    const bool signup = signupMode();
    std::exception_ptr failure;
    try {
        // Arguments as named locals: GCC 12 destroys conditional temporaries in a co_await twice.
        const QString code = m_code.trimmed();
        const QString name = signup ? m_name.trimmed() : QString();
        const QString nationalId = signup ? m_nationalId.trimmed() : QString();
        const QString phone = m_phone.trimmed();
        co_await m_session->verifyOtp(code, name, nationalId, phone);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    m_busy = false;
    emit changed();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace lms
