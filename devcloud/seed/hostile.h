// Hostile sample data (--seed-hostile): records whose every shown text carries markup, quotes, a
// right-to-left override, characters outside the Basic Multilingual Plane or a 2,100-character run
// without a space, so the screens can be checked for escaping and layout against them.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "devcloud/server/db.h"

namespace devcloud {

// Script that would set window.__hostile and open a dialog if any screen ever ran it.
inline constexpr std::string_view kHostileMarkup =
    R"js(<img src=x onerror="window.__hostile=1;alert('hostile')"><script>window.__hostile=1</script>)js";

// label + markup + quotes + a right-to-left override + non-BMP characters.
[[nodiscard]] std::string hostileText(std::string_view label);
// label + a run of 2,100 characters without a space (Hangul, Latin and digits) + non-BMP characters.
[[nodiscard]] std::string hostileLongText(std::string_view label);

struct HostileSummary {
  int malls = 0, warehouses = 0, products = 0, orders = 0, claims = 0, jobs = 0, users = 0;
};

// Adds the hostile malls, warehouse, products, orders, claims, transfer job and user beside the
// regular data; adding them again replaces them.
HostileSummary seedHostile(Db& db, std::time_t now);

// Takes them out again, with every order of a hostile mall (the collector may have added some).
void removeHostile(Db& db);

}  // namespace devcloud
