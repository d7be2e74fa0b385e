/*
 * Decodes account, login and contact records from JSON through JsonFields, and writes the account
 * back to JSON. An exception during decoding leaves fromJson at once, so callers get a complete
 * record or none.
 */
#include "records/AccountRecords.h"

#include "records/JsonFields.h"

namespace lms {

namespace {

// An empty text counts as missing, like no value.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

UserAccount UserAccount::fromJson(const Json &json)
{
    const JsonFields f(json, "UserAccount");
    const Json &id = f.value("id");
    // A number written with a fraction, such as 5.0, and the text "5" are both refused.
    if (!id.is_number_integer()) {
        throw JsonTypeError(QStringLiteral("UserAccount.id"), QStringLiteral("an integer"));
    }
    UserAccount u;
    u.id = id.get<qint64>();
    u.name = f.text("name");
    u.phone = f.text("phone");
    u.avatarUrl = f.optionalText("avatar_url");
    (void)f.requiredText("role");
    f.checkText("email");
    f.checkText("national_id");
    f.checkBoolOrNull("password_set");
    return u;
}

Json UserAccount::toJson() const
{
    // UserAccount does not keep the role, but fromJson requires one, so a fixed text is written;
    // without it the stored record could not be read back.
    Json out{{"id", id}, {"name", name.toStdString()}, {"phone", phone.toStdString()}, {"role", "student"}};
    if (avatarUrl) {
        out["avatar_url"] = avatarUrl->toStdString();
    }
    return out;
}

LoginResult LoginResult::fromJson(const Json &json)
{
    const JsonFields f(json, "LoginResult");
    LoginResult r;
    r.token = f.text("token");
    r.refreshToken = f.optionalText("refresh_token");
    r.gateSecret = f.optionalText("gate_secret");
    if (!f.isAbsent("user")) {
        r.user = UserAccount::fromJson(f.value("user"));
    }
    f.checkBoolOrNull("password_set");
    f.checkBoolOrNull("password_required");
    f.checkBoolOrNull("password_setup_required");
    return r;
}

ContactInfo ContactInfo::fromJson(const Json &json)
{
    const JsonFields f(json, "ContactInfo");
    // Filled by position: the order must follow the members of ContactInfo, and since they share
    // one type the compiler would not notice a swap.
    return {f.optionalText("telegram_id"),  f.optionalText("telegram_url"), f.optionalText("whatsapp_phone"),
            f.optionalText("whatsapp_url"), f.optionalText("phone"),        f.optionalText("blurb")};
}

bool ContactInfo::hasWhatsapp() const
{
    return present(whatsappUrl) || present(whatsappPhone);
}

bool ContactInfo::hasTelegram() const
{
    return present(telegramUrl) || present(telegramId);
}

} // namespace lms
