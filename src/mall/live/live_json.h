// Strict readers for the JSON answers of Coupang and Naver: ids kept exact (never through double),
// numbers that may arrive as text, members that must be present.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mall::live {

// An id given as a JSON integer or as a text of digits, as exact decimal text. Ids beyond 2^53
// arrive as integers that a double would round; the parser keeps them as 64-bit integers.
[[nodiscard]] std::optional<std::string> exactId(const nlohmann::json& v);
[[nodiscard]] std::optional<std::string> exactIdAt(const nlohmann::json& obj, std::string_view key);

// A whole number given as an integer or a text of digits (with an optional '-').
[[nodiscard]] std::optional<std::int64_t> wholeNumber(const nlohmann::json& v);

// A text member; nullopt when absent or not a text. `orEmpty` also accepts absent or null as "".
[[nodiscard]] std::optional<std::string> textAt(const nlohmann::json& obj, std::string_view key);
[[nodiscard]] std::optional<std::string> textOrEmptyAt(const nlohmann::json& obj, std::string_view key);

// A code as a marketplace gives it, a text or a whole number, as text; "" for anything else.
[[nodiscard]] std::string codeText(const nlohmann::json& v);

// The member, or null when `obj` is not an object or lacks it.
[[nodiscard]] const nlohmann::json& memberOf(const nlohmann::json& obj, std::string_view key);

// Parses without throwing; a discarded value when the text is not JSON.
[[nodiscard]] nlohmann::json parseJson(std::string_view text);

// Every byte outside the unreserved set and ':' percent-encoded (upper-case hex): "+" becomes "%2B",
// which a server would otherwise read as a space. ':' stays as the marketplaces' own samples write
// times ("T10:20%2B09:00").
[[nodiscard]] std::string percentEncode(std::string_view text);

}  // namespace mall::live
