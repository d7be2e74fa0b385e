#pragma once

#include "text/JsonValues.h"

#include <QString>

#include <optional>

namespace lms {

struct UserAccount {
    qint64 id = 0;
    QString name;
    QString phone;
    std::optional<QString> avatarUrl;

    // `id` must be a JSON integer and `role` a text: anything else fails.
    static UserAccount fromJson(const Json &json);
    // What `fromJson` reads back: the record kept for a start without the server.
    [[nodiscard]] Json toJson() const;
    bool operator==(const UserAccount &) const = default;
};

// The answer of the code verification.
struct LoginResult {
    QString token;
    std::optional<QString> refreshToken;
    std::optional<QString> gateSecret;
    std::optional<UserAccount> user;

    static LoginResult fromJson(const Json &json);
};

// Public contact details of the school.
struct ContactInfo {
    std::optional<QString> telegramId;
    std::optional<QString> telegramUrl;
    std::optional<QString> whatsappPhone;
    std::optional<QString> whatsappUrl;
    std::optional<QString> phone;
    std::optional<QString> blurb;

    static ContactInfo fromJson(const Json &json);
    [[nodiscard]] bool hasWhatsapp() const;
    [[nodiscard]] bool hasTelegram() const;
};

} // namespace lms
