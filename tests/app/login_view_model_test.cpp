/*
 * Checks the national ID rules and the login form's way from phone number to signed-in session.
 * sendCode() asks the server for a code, and the needs_name field in the reply decides whether
 * verify() also demands a name and a national ID. Replies are scripted with onJson, and the tests
 * compare the request bodies as text, so the order of the fields matters as well as their values.
 */
#include "PlatformFixture.h"
#include "async/BlockingWait.h"
#include "formats/NationalIdInput.h"
#include "login/LoginViewModel.h"
#include "session/SessionNotifier.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace lms;

namespace {

class LoginViewModelTest : public test::PlatformFixture {
protected:
    const Json user = Json{{"id", 7}, {"role", "student"}, {"name", "سارا"}};
    const Json signedIn = Json{{"token", "t"}, {"refresh_token", "r"}, {"gate_secret", "g"}, {"user", user}};
};

} // namespace

TEST(NationalIdInput, ChecksTheControlDigit)
{
    struct Case {
        const char *id;
        bool valid;
    };
    // The first nine digits are weighted 10 down to 2. For 0499370899 the sum is 266, which leaves
    // 2 modulo 11, and 11 - 2 = 9 is the last digit. Ten equal digits pass this sum (1111111111
    // gives 54, remainder 10, digit 1), so they have to be refused by a rule of their own. Nine or
    // eleven digits are refused as well.
    const Case cases[] = {
        {"0499370899", true},  {"0499370898", false}, {"1111111111", false},
        {"0000000000", false}, {"049937089", false},  {"04993708990", false},
        {"", false},           {"0013542419", true},  {"0013542418", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NationalIdInput::isValid(QString::fromLatin1(c.id)), c.valid) << c.id;
    }
    // Persian digits and spaces around the number are accepted.
    EXPECT_TRUE(NationalIdInput::isValid(QStringLiteral(" ۰۴۹۹۳۷۰۸۹۹ ")));
    // Despite its name, digitsOnly keeps the letter: it trims and turns Persian digits into Latin
    // ones, so isValid still has to refuse other characters.
    EXPECT_EQ(NationalIdInput::digitsOnly(QStringLiteral(" ۰۴۹x ")), QStringLiteral("049x"));
}

TEST_F(LoginViewModelTest, ExistingNumberSignsInWithTheCode)
{
    LoginViewModel login(container->session());
    QSignalSpy focus(&login, &LoginViewModel::focusRequested);
    EXPECT_EQ(login.buttonLabel(), QStringLiteral("ارسال کد"));
    onJson("POST /api/auth/otp/send", Json{{"needs_name", false}});
    // Typed with Persian digits and spaces around it, the number must reach the server as plain
    // 09120000000.
    login.setPhone(QStringLiteral(" ۰۹۱۲۰۰۰۰۰۰۰ "));
    blockingWait(login.sendCode());
    EXPECT_TRUE(login.codeSent());
    EXPECT_FALSE(login.signupMode());
    EXPECT_EQ(login.buttonLabel(), QStringLiteral("ورود"));
    ASSERT_EQ(focus.count(), 1);
    // Once the code is on its way, the cursor is asked to go to the code field; the signal's only
    // checked argument is the field.
    EXPECT_EQ(focus.at(0).at(0).value<LoginViewModel::Field>(), LoginViewModel::CodeField);
    EXPECT_EQ(sentJson("POST /api/auth/otp/send").dump(), R"({"phone":"09120000000","client":"user"})");

    // A refusal carries its sentences in lists keyed by field, and the one under "code" becomes
    // the error text.
    onJson("POST /api/auth/otp/verify", Json{{"errors", Json{{"code", Json::array({"کد وارد شده نادرست است."})}}}},
           422);
    login.setCode(QStringLiteral("۱۱۱"));
    blockingWait(login.verify());
    EXPECT_EQ(login.errorText(), QStringLiteral("کد وارد شده نادرست است."));
    EXPECT_FALSE(login.busy());

    // The sentence leaves while the next code is checked, so a second wrong code shows it (and a
    // screen reader reads it) anew, and none is left up while the page gives way to the shell.
    QCoro::Task<void> again = login.verify();
    // verify() runs up to its first wait as soon as it is called, so the busy flag is set and the
    // old sentence gone before the event loop turns.
    EXPECT_TRUE(login.busy());
    EXPECT_TRUE(login.errorText().isEmpty());
    // A task can be moved but not copied, so it is handed over to blockingWait.
    blockingWait(std::move(again));
    EXPECT_EQ(login.errorText(), QStringLiteral("کد وارد شده نادرست است."));

    onJson("POST /api/auth/otp/verify", signedIn);
    QCoro::Task<void> right = login.verify();
    EXPECT_TRUE(login.errorText().isEmpty());
    blockingWait(std::move(right));
    EXPECT_TRUE(login.errorText().isEmpty());
    EXPECT_TRUE(container->session().state().signedIn());
    // The code has been checked three times by now, so the body is read from the last request the
    // server got. An existing number sends no name and no national ID.
    EXPECT_EQ(Json::parse(server.requests().last().body.toStdString()).dump(),
              R"({"phone":"09120000000","code":"111","client":"user"})");
}

TEST_F(LoginViewModelTest, NewNumberIsCheckedLocallyBeforeSigningUp)
{
    LoginViewModel login(container->session());
    onJson("POST /api/auth/otp/send", Json{{"needs_name", true}});
    login.setPhone(QStringLiteral("09351112233"));
    blockingWait(login.sendCode());
    ASSERT_TRUE(login.signupMode());
    EXPECT_EQ(login.subtitle(), QStringLiteral("حساب جدید است؛ نام و کد ملی را وارد کنید و کد پیامک را بزنید."));

    struct Case {
        const char *name;
        const char *nationalId;
        const char *error;
        LoginViewModel::Field field;
    };
    // The checks go in order: name first, then a missing national ID, then a wrong one. Fields
    // with nothing but spaces count as empty.
    const Case cases[] = {
        {"  ", "0499370899", "نام برای ساخت حساب الزامی است.", LoginViewModel::NameField},
        {"نگار", " ", "کد ملی برای ساخت حساب الزامی است.", LoginViewModel::NationalIdField},
        {"نگار", "049937089", "کد ملی معتبر وارد کنید.", LoginViewModel::NationalIdField},
        {"نگار", "1111111111", "کد ملی معتبر وارد کنید.", LoginViewModel::NationalIdField},
    };
    for (const auto &c : cases) {
        // A new spy for every case, so a count of one means this verify() asked for the focus
        // exactly once.
        QSignalSpy focus(&login, &LoginViewModel::focusRequested);
        login.setName(QString::fromUtf8(c.name));
        login.setNationalId(QString::fromUtf8(c.nationalId));
        blockingWait(login.verify());
        EXPECT_EQ(login.errorText(), QString::fromUtf8(c.error));
        ASSERT_EQ(focus.count(), 1);
        EXPECT_EQ(focus.at(0).at(0).value<LoginViewModel::Field>(), c.field);
    }
    EXPECT_TRUE(sent("POST /api/auth/otp/verify").isEmpty()) << "nothing is sent while the form is invalid";

    onJson("POST /api/auth/otp/verify", signedIn);
    // The name from the last case is still in the form, so only the ID and the code are filled in.
    // The request carries the ID in Latin digits.
    login.setNationalId(QStringLiteral("۰۴۹۹۳۷۰۸۹۹"));
    login.setCode(QStringLiteral("12345"));
    blockingWait(login.verify());
    EXPECT_TRUE(login.errorText().isEmpty());
    EXPECT_EQ(sentJson("POST /api/auth/otp/verify").dump(),
              R"({"phone":"09351112233","code":"12345","client":"user","name":"نگار","national_id":"0499370899"})");
}

TEST_F(LoginViewModelTest, AFailedSendCanBeRepeated)
{
    LoginViewModel login(container->session());
    // The form passes a number as short as 123 on to the server and shows the message of its
    // refusal. codeSent() stays false, so the button keeps offering to send the code.
    onJson("POST /api/auth/otp/send", Json{{"message", "شماره موبایل معتبر نیست."}}, 422);
    login.setPhone(QStringLiteral("123"));
    blockingWait(login.sendCode());
    EXPECT_FALSE(login.codeSent());
    EXPECT_EQ(login.errorText(), QStringLiteral("شماره موبایل معتبر نیست."));
    EXPECT_EQ(login.buttonLabel(), QStringLiteral("ارسال کد"));
}
