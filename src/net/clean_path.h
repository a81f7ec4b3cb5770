// URL path cleaning as the route table applies it before matching.
#pragma once

#include <string>
#include <string_view>

namespace net {

// Lexical clean: removes "." and ".." segments and repeated slashes; "" becomes ".".
[[nodiscard]] std::string cleanSegments(std::string_view path);

// The router's clean form: rooted, cleaned, and with the trailing slash of the original kept.
[[nodiscard]] std::string cleanPath(std::string_view path);

}  // namespace net
