// Staff logins and bearer sessions of the development cloud.
#pragma once

#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devcloud/server/api.h"
#include "devcloud/server/services.h"

namespace devcloud {

// The user of an "Authorization: Bearer <token>" header, when the token names a live session.
[[nodiscard]] std::optional<User> userForAuthorization(Db& db, std::string_view authorization, std::time_t now);

// Starts a session for the user and returns its token (shown to the caller once, stored as a digest).
[[nodiscard]] std::string startSession(Db& db, const std::string& userId, std::time_t now);

// The user record as the login answer gives it.
[[nodiscard]] json::Ordered userJson(const User& user);

inline constexpr std::string_view kLoginPath = "/api/v1/auth/login";

// POST /api/v1/auth/login.
[[nodiscard]] std::span<const Route> authRoutes();

}  // namespace devcloud
