#pragma once

#include "records/AccountRecords.h"

#include <QString>

#include <optional>

namespace lms {

// The signed-in session as the router and pages see it. A user without a token is the
// locked state: the shell stays, requests wait for the unlock. A user with `offline` set was
// kept from the last run because the server could not be reached at start: the shell shows
// the cached pages with that sentence until the server confirms the session.
struct SessionState {
    std::optional<UserAccount> user;
    std::optional<QString> error;
    std::optional<QString> token;
    std::optional<QString> offline;

    [[nodiscard]] bool signedIn() const { return user.has_value(); }
    [[nodiscard]] bool locked() const { return user.has_value() && !token.has_value(); }
    bool operator==(const SessionState &) const = default;
};

} // namespace lms
