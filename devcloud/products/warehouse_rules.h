// Which partner warehouse holds a product, from its code suffix and brand: the same rules the
// workstation's screens apply, so the cloud's automatic assignment agrees with what staff see.
#pragma once

#include <string>
#include <string_view>

namespace devcloud {

// A warehouse code, or "" when no rule names one.
[[nodiscard]] std::string inferWarehouse(std::string_view gid, std::string_view model, std::string_view brand);

}  // namespace devcloud
