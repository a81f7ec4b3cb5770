// Strict typed JSON reading on top of nlohmann's parser, with error texts of our own.
#include "json/decode.h"

#include <limits>
#include <sstream>

#include "util/strings.h"

namespace json {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// nlohmann's own messages quote the text around the fault ("last read: ..."), which may be part of
// a password; these name the position and at most the one character where a value should start.
std::string syntaxError(std::string_view text, std::size_t faultByte) {
  std::size_t first = 0;
  while (first < text.size() && isJsonSpace(text[first])) ++first;
  if (first == text.size() || faultByte > text.size()) return std::string(kTextEndsEarly);
  const std::size_t at = faultByte == 0 ? 0 : faultByte - 1;  // nlohmann counts from 1
  if (at <= first) {
    const auto c = static_cast<unsigned char>(text[first]);
    if (c >= 0x20 && c < 0x7f) return util::format("a JSON value cannot begin with '%c'", c);
    return util::format("a JSON value cannot begin with byte 0x%02x", c);
  }
  return util::format("invalid JSON at byte %llu", static_cast<unsigned long long>(at));
}

}  // namespace

bool parseDocument(std::string_view text, Trailing trailing, Sorted* out, std::string* error) {
  try {
    if (trailing == Trailing::Rejected) {
      *out = Sorted::parse(text.begin(), text.end());
    } else {
      // The stream form stops after the first value and leaves the rest unread.
      std::istringstream in{std::string(text)};
      in >> *out;
    }
    return true;
  } catch (const Sorted::parse_error& e) {
    *error = syntaxError(text, e.byte);
  } catch (const Sorted::exception&) {
    *error = "invalid JSON";
  }
  return false;
}

std::string_view kindPhrase(const Sorted& value) {
  switch (value.type()) {
    case Sorted::value_t::string: return "a string";
    case Sorted::value_t::boolean: return "a boolean";
    case Sorted::value_t::array: return "an array";
    case Sorted::value_t::object: return "an object";
    case Sorted::value_t::null: return "null";
    default: return "a number";
  }
}

std::string mismatchText(std::string_view where, std::string_view found, std::string_view wanted) {
  return "JSON: " + std::string(where) + " is " + std::string(found) + ", not " + std::string(wanted);
}

ObjectReader::ObjectReader(const Sorted& value, std::string_view record) : record_(record) {
  if (value.is_object()) {
    object_ = &value;
  } else if (!value.is_null()) {
    error_ = mismatchText(record_, kindPhrase(value), "an object");
  }
}

const Sorted* ObjectReader::member(std::string_view key) {
  if (!error_.empty() || object_ == nullptr) return nullptr;
  auto it = object_->find(std::string(key));
  if (it == object_->end() || it->is_null()) return nullptr;
  return &*it;
}

void ObjectReader::fail(std::string_view key, const Sorted& value, std::string_view wanted) {
  // The value itself is never quoted: it may be a credential.
  error_ = mismatchText(record_ + "." + std::string(key), kindPhrase(value), wanted);
}

void ObjectReader::text(std::string_view key, std::string& out) {
  const Sorted* v = member(key);
  if (v == nullptr) return;
  if (!v->is_string()) return fail(key, *v, "a string");
  out = v->get<std::string>();
}

void ObjectReader::integer(std::string_view key, std::int64_t& out) {
  const Sorted* v = member(key);
  if (v == nullptr) return;
  if (v->is_number_integer() && !v->is_number_unsigned()) {
    out = v->get<std::int64_t>();
  } else if (v->is_number_unsigned() &&
             v->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(v->get<std::uint64_t>());
  } else {
    // Fractions, exponents and numbers beyond 64 bits all arrive as floating point or overflow.
    fail(key, *v, "a whole number");
  }
}

void ObjectReader::number(std::string_view key, double& out) {
  const Sorted* v = member(key);
  if (v == nullptr) return;
  if (!v->is_number()) return fail(key, *v, "a number");
  out = v->get<double>();
}

void ObjectReader::boolean(std::string_view key, bool& out) {
  const Sorted* v = member(key);
  if (v == nullptr) return;
  if (!v->is_boolean()) return fail(key, *v, "a boolean");
  out = v->get<bool>();
}

}  // namespace json
