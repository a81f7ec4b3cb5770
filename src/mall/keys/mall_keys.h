// A mall account's marketplace keys as this workstation holds them: the fields each marketplace
// needs, the strict reading of the page's save, the last-four texts the page may see, and the copy
// into the account record where live adapters read them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "mall/adapter_manager.h"
#include "mall/mall.h"

namespace mall {

struct MallKeys {
  std::string marketplace;  // kCoupangKey | kNaverKey | kElevenStreetKey
  std::string mName;        // the account's m_name as the cloud lists it
  std::string vendorId, accessKey, secretKey;     // COUPANG
  std::string clientId, clientSecret, accountId;  // NAVER_SMARTSTORE (accountId may be empty)
  std::string apiKey;                             // 11ST

  friend bool operator==(const MallKeys&, const MallKeys&) = default;
};

// One key field: its name on the route and in the keys file, its Korean label, whether a save
// needs it.
struct KeyField {
  std::string_view name;
  std::string_view label;
  std::string MallKeys::*member;
  bool required;
};

// The fields of a marketplace key ("COUPANG", ...), in the order the page shows them; empty for
// anything else.
[[nodiscard]] std::span<const KeyField> keyFieldsOf(std::string_view marketplace);

// Copies the keys into the account record's credential members (mid, mpwd, mapiKey).
void applyKeys(const MallKeys& keys, Mall& account);

// Reads the page's save: {"m_name", optional "marketplace", and the key fields of one marketplace}.
// Key values are trimmed of surrounding white space. The error is a Korean sentence naming the
// field at fault; it never contains a value.
[[nodiscard]] std::variant<MallKeys, std::string> parseKeysBody(std::string_view body);

// What may be shown of a stored value: its last four characters, or "" when it has four or fewer
// (the whole value would show).
[[nodiscard]] std::string lastFour(std::string_view value);

// {"m_name","marketplace","last4":{field: text}}: what the page may know of stored keys.
[[nodiscard]] nlohmann::ordered_json keysListing(const std::vector<MallKeys>& keys);

// The keys file's document, whole values included, and its strict reading back (false on any
// member that is missing or of the wrong type).
[[nodiscard]] nlohmann::json keysDocument(const std::vector<MallKeys>& keys);
[[nodiscard]] bool readKeysDocument(const nlohmann::json& doc, std::vector<MallKeys>& out);

}  // namespace mall
