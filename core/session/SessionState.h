#pragma once

#include "records/AccountRecords.h"

#include <QString>

#include <optional>

namespace lms {

// The signed-in session as the router and pages see it. A user without a token is the
// locked state: the shell stays, requests wait for the unlock.
struct SessionState {
    std::optional<UserAccount> user;
    std::optional<QString> error;
    std::optional<QString> token;

    [[nodiscard]] bool signedIn() const { return user.has_value(); }
    [[nodiscard]] bool locked() const { return user.has_value() && !token.has_value(); }
    bool operator==(const SessionState &) const = default;
};

} // namespace lms
