// The mall names a price or listing line may name: the channels the product screens list, the
// seller's registered mall accounts and the channels that already carry a price.
#pragma once

#include <string>

#include "devcloud/server/db.h"

namespace devcloud {

[[nodiscard]] bool isKnownMall(Db& db, const std::string& name);

// Option names on the malls are held to 25 of these units: 1 per ASCII character, 2 per other
// UTF-16 unit (a Korean syllable 2, a character beyond the BMP 4).
[[nodiscard]] int optionByteLength(const std::string& utf8);
inline constexpr int kOptionNameMaxBytes = 25;

}  // namespace devcloud
