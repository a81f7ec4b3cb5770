/*
 * Per-marketplace field tables drive all of this code: each KeyField pairs a route name with a
 * MallKeys member pointer, so one loop can read, check, store or list any marketplace's keys.
 * parseKeysBody checks the page's save against these tables. keysDocument writes every field for
 * the keys file, and readKeysDocument reads it back strictly. keysListing gives the page only the
 * last four characters of each value, and applyKeys copies the keys into the account record for
 * the adapters.
 */
#include "mall/keys/mall_keys.h"

#include <algorithm>
#include <array>

namespace mall {

namespace {

// A table's order is the order in which fields are checked on save, written to the file and shown
// in the listing.
constexpr std::array kCoupangFields{
    KeyField{"vendor_id", "업체코드", &MallKeys::vendorId, true},
    KeyField{"access_key", "Access Key", &MallKeys::accessKey, true},
    KeyField{"secret_key", "Secret Key", &MallKeys::secretKey, true},
};
// The seller account id is only needed for a token of type SELLER; without it the token is SELF.
constexpr std::array kNaverFields{
    KeyField{"client_id", "애플리케이션 ID", &MallKeys::clientId, true},
    KeyField{"client_secret", "애플리케이션 시크릿", &MallKeys::clientSecret, true},
    KeyField{"account_id", "판매자 ID", &MallKeys::accountId, false},
};
constexpr std::array kElevenStreetFields{
    KeyField{"api_key", "API 키", &MallKeys::apiKey, true},
};

// The field names in the three tables are all different, so the search order here never changes
// which marketplace a field belongs to.
constexpr std::array kMarketplaces{kCoupangKey, kNaverKey, kElevenStreetKey};

// The marketplace whose fields include `name`; "" when none does.
std::string_view marketplaceOfField(std::string_view name) {
  for (const auto marketplace : kMarketplaces) {
    for (const auto& f : keyFieldsOf(marketplace)) {
      if (f.name == name) return marketplace;
    }
  }
  return {};
}

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // For example, " ab " has its first and last non-space characters at 1 and 2, so the substring
  // starts at 1 with length 2.
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

bool hasControlCharacter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Bytes from 0x80 up pass, so UTF-8 names such as Hangul are accepted.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// A member name the page sent, shown in an error only when it looks like a field name (letters and
// '_'; keys carry digits or '-'): a value pasted in the wrong place must not come back in the answer.
std::string quotedName(std::string_view name) {
  const auto fieldLike = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  // For example, "vendor_id" comes back as "(vendor_id)", while "AK-1234" or an empty name gives
  // "", so nothing is shown.
  const bool plain = !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), fieldLike);
  return plain ? "(" + std::string(name) + ")" : std::string();
}

std::string fieldText(const KeyField& f) { return std::string(f.label) + "(" + std::string(f.name) + ")"; }

}  // namespace

std::span<const KeyField> keyFieldsOf(std::string_view marketplace) {
  if (marketplace == kCoupangKey) return kCoupangFields;
  if (marketplace == kNaverKey) return kNaverFields;
  if (marketplace == kElevenStreetKey) return kElevenStreetFields;
  return {};
}

void applyKeys(const MallKeys& keys, Mall& account) {
  if (keys.marketplace == kCoupangKey) {
    account.mid = keys.vendorId;
    account.mapiKey = keys.accessKey;
    account.mpwd = keys.secretKey;
  } else if (keys.marketplace == kNaverKey) {
    account.mapiKey = keys.clientId;
    account.mpwd = keys.clientSecret;
    // An empty account id is copied too, which clears mid for a token without a seller.
    account.mid = keys.accountId;
  } else if (keys.marketplace == kElevenStreetKey) {
    account.mapiKey = keys.apiKey;
  }
}

std::variant<MallKeys, std::string> parseKeysBody(std::string_view body) {
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  // With exceptions off, bad JSON gives a discarded value rather than throwing.
  if (doc.is_discarded() || !doc.is_object()) return std::string("요청 본문이 JSON 객체가 아닙니다.");

  MallKeys keys;
  const auto name = doc.find("m_name");
  if (name == doc.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
    return std::string("계정 이름(m_name)이 없습니다.");
  }
  keys.mName = name->get<std::string>();
  if (hasControlCharacter(keys.mName)) return std::string("계정 이름(m_name)에 제어 문자가 있습니다.");

  // The marketplace: named, or else told by the fields; every field must belong to it.
  if (const auto named = doc.find("marketplace"); named != doc.end()) {
    // A marketplace that is not a string gives a null pointer and the same error as an unknown
    // name.
    const auto* text = named->get_ptr<const std::string*>();
    if (!text || keyFieldsOf(*text).empty()) {
      return std::string("마켓(marketplace)은 COUPANG, NAVER_SMARTSTORE, 11ST 중 하나여야 합니다.");
    }
    keys.marketplace = *text;
  }
  // The first field met picks the marketplace when none is named. nlohmann::json iterates in key
  // order, so {"client_id","api_key"} meets api_key first, picks 11ST, then rejects client_id.
  for (const auto& [member, value] : doc.items()) {
    if (member == "m_name" || member == "marketplace") continue;
    const std::string_view owner = marketplaceOfField(member);
    if (owner.empty()) return "알 수 없는 항목" + quotedName(member) + "이 있습니다.";
    if (keys.marketplace.empty()) keys.marketplace = owner;
    if (owner != keys.marketplace) {
      return "한 마켓의 키만 저장할 수 있습니다: " + member + " 항목은 " + keys.marketplace + " 키가 아닙니다.";
    }
  }
  // This is reached only when the body has neither a marketplace nor any key field.
  if (keys.marketplace.empty()) return std::string("저장할 마켓 API 키 항목이 없습니다.");

  // The loop runs over the marketplace's table rather than the body, so an absent optional field
  // is stored as "" and replaces the old value.
  for (const auto& f : keyFieldsOf(keys.marketplace)) {
    const auto it = doc.find(f.name);
    if (it != doc.end() && !it->is_string()) return fieldText(f) + " 값은 문자열이어야 합니다.";
    const std::string_view value = it == doc.end() ? std::string_view{} : trimSpace(it->get_ref<const std::string&>());
    if (value.empty() && f.required) return fieldText(f) + "이(가) 없습니다.";
    if (hasControlCharacter(value)) return fieldText(f) + "에 제어 문자가 있습니다.";
    keys.*f.member = std::string(value);
  }
  return keys;
}

std::string lastFour(std::string_view value) {
  // Counted in characters, so a multi-byte character is never cut.
  std::size_t chars = 0, start = value.size();
  // Walking backwards, only bytes that are not 10xxxxxx start a character. A fifth character
  // proves the value is longer than four. For example, in "abcdef" the fourth character from the
  // end is 'c', so the result is "cdef", and "abcd" gives "".
  for (std::size_t i = value.size(); i > 0 && chars < 5; --i) {
    if ((static_cast<unsigned char>(value[i - 1]) & 0xC0) != 0x80) {
      ++chars;
      if (chars == 4) start = i - 1;
    }
  }
  return chars > 4 ? std::string(value.substr(start)) : std::string();
}

nlohmann::ordered_json keysListing(const std::vector<MallKeys>& keys) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& k : keys) {
    auto last4 = nlohmann::ordered_json::object();
    // ordered_json keeps the table order in the last4 object.
    for (const auto& f : keyFieldsOf(k.marketplace)) last4[std::string(f.name)] = lastFour(k.*f.member);
    list.push_back({{"m_name", k.mName}, {"marketplace", k.marketplace}, {"last4", std::move(last4)}});
  }
  return {{"keys", std::move(list)}};
}

nlohmann::json keysDocument(const std::vector<MallKeys>& keys) {
  auto list = nlohmann::json::array();
  for (const auto& k : keys) {
    nlohmann::json entry{{"m_name", k.mName}, {"marketplace", k.marketplace}};
    // Every field of the table is written, even when empty, so readKeysDocument, which requires
    // each one, can read the file back.
    for (const auto& f : keyFieldsOf(k.marketplace)) entry[std::string(f.name)] = k.*f.member;
    list.push_back(std::move(entry));
  }
  return {{"version", 1}, {"keys", std::move(list)}};
}

bool readKeysDocument(const nlohmann::json& doc, std::vector<MallKeys>& out) {
  // contains comes first because operator[] on a const json needs the key to be present.
  if (!doc.is_object() || !doc.contains("version") || doc["version"] != 1) return false;
  const auto list = doc.find("keys");
  if (list == doc.end() || !list->is_array()) return false;
  std::vector<MallKeys> read;
  for (const auto& entry : *list) {
    if (!entry.is_object()) return false;
    MallKeys k;
    const auto* name = entry.contains("m_name") ? entry["m_name"].get_ptr<const std::string*>() : nullptr;
    const auto* market =
        entry.contains("marketplace") ? entry["marketplace"].get_ptr<const std::string*>() : nullptr;
    // A single entry with an unknown marketplace rejects the whole file.
    if (!name || !market || keyFieldsOf(*market).empty()) return false;
    k.mName = *name;
    k.marketplace = *market;
    for (const auto& f : keyFieldsOf(k.marketplace)) {
      const auto* value = entry.contains(f.name) ? entry[std::string(f.name)].get_ptr<const std::string*>() : nullptr;
      if (!value) return false;
      k.*f.member = *value;
    }
    read.push_back(std::move(k));
  }
  // out is assigned only on success, so a failed read leaves the caller's vector as it was.
  out = std::move(read);
  return true;
}

}  // namespace mall
