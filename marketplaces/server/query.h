// Reads a query string or an x-www-form-urlencoded body: pairs split on '&', '+' read as a blank,
// %XX decoded. A literal '+' therefore never survives as '+': a date with "+09:00" must arrive as
// "%2B09:00", as the marketplaces require.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marketplaces {

class Params {
 public:
  // nullopt when an escape is malformed.
  static std::optional<Params> parse(std::string_view raw);

  [[nodiscard]] std::optional<std::string> get(std::string_view name) const;
  [[nodiscard]] bool has(std::string_view name) const { return get(name).has_value(); }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// "/a/b/c" -> {"a","b","c"} (raw, still encoded).
[[nodiscard]] std::vector<std::string> pathSegments(std::string_view rawPath);

}  // namespace marketplaces
