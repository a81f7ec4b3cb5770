// JSON text writer with fixed byte rules, so the same value always gives the same bytes (the cloud
// and the tests compare them): keys sorted (or in their fixed order), `<` `>` `&` escaped as \u003c
// \u003e \u0026, invalid UTF-8 replaced, whole floats without ".0".
#include "json/encode.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace json {
namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kReplacement = "\\ufffd";

// Length of the well-formed UTF-8 sequence starting at `text[at]`, or 0 when the bytes there do not
// start one. Surrogates, overlong forms and code points above U+10FFFF are rejected.
std::size_t validSequenceLength(std::string_view text, std::size_t at) {
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byteAt(at);
  std::size_t length = 0;
  unsigned char low = 0x80;  // allowed range of the first continuation byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // UTF-16 surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  const unsigned char first = byteAt(at + 1);
  if (first < low || first > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    const unsigned char next = byteAt(at + i);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

// Bytes below 0x80 that can be written as they are; the rest of ASCII needs an escape.
constexpr std::array<bool, 128> kPlainAscii = [] {
  std::array<bool, 128> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = true;
  plain['"'] = plain['\\'] = false;
  // Escaped so the text can sit inside HTML <script> without ending it or starting an entity.
  plain['<'] = plain['>'] = plain['&'] = false;
  return plain;
}();

void appendAsciiEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default:
      out += "\\u00";
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0xF];
  }
}

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t runStart = 0;  // start of the bytes not yet copied that need no escape
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 && kPlainAscii[c]) {
      ++i;
      continue;
    }
    if (c < 0x80) {
      out.append(text, runStart, i - runStart);
      appendAsciiEscape(out, c);
      runStart = ++i;
      continue;
    }
    const std::size_t length = validSequenceLength(text, i);
    if (length == 0) {
      // Each bad byte on its own becomes U+FFFD, so a truncated sequence gives several.
      out.append(text, runStart, i - runStart);
      out += kReplacement;
      runStart = ++i;
      continue;
    }
    // U+2028 and U+2029 end a line in JavaScript source, so they are escaped.
    if (length == 3 && c == 0xE2 && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out.append(text, runStart, i - runStart);
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += length;
      runStart = i;
      continue;
    }
    i += length;
  }
  out.append(text, runStart, text.size() - runStart);
  out += '"';
}

template <typename Integer>
void appendInteger(std::string& out, Integer value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

// The layout goes by magnitude (fixed between 1e-6 and 1e21, exponent outside) and always
// writes the shortest digits that read back; those digits come from the scientific form, because
// a fixed-form conversion may print the exact binary value of large numbers instead of zeros.
void appendFloat(std::string& out, double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("JSON cannot hold NaN or infinity");
  if (value == 0) {
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  std::array<char, 40> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  const std::string_view scientific(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));

  // scientific is "[-]d[.ddd]e±XX".
  const std::size_t ePos = scientific.find('e');
  const bool negative = scientific.front() == '-';
  const std::string_view mantissa = scientific.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0));
  int exponent = 0;
  const std::string_view exponentText = scientific.substr(ePos + 1);
  const std::size_t exponentDigits = exponentText.front() == '+' || exponentText.front() == '-' ? 1 : 0;
  std::from_chars(exponentText.data() + exponentDigits, exponentText.data() + exponentText.size(), exponent);
  if (exponentText.front() == '-') exponent = -exponent;

  if (negative) out += '-';
  const double magnitude = std::fabs(value);
  if (magnitude < 1e-6 || magnitude >= 1e21) {
    out += mantissa;
    out += exponent < 0 ? "e-" : "e+";
    appendInteger(out, exponent < 0 ? -exponent : exponent);
    return;
  }

  std::string digits;
  digits.reserve(mantissa.size());
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  const int pointAt = exponent + 1;  // digits before the decimal point
  const int digitCount = static_cast<int>(digits.size());
  if (pointAt <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-pointAt), '0');
    out += digits;
  } else if (pointAt >= digitCount) {
    out += digits;
    out.append(static_cast<std::size_t>(pointAt - digitCount), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(pointAt));
    out += '.';
    out.append(digits, static_cast<std::size_t>(pointAt));
  }
}

template <typename Json>
void appendValue(std::string& out, const Json& value) {
  using Type = nlohmann::detail::value_t;
  switch (value.type()) {
    case Type::null:
      out += "null";
      return;
    case Type::boolean:
      out += value.template get<bool>() ? "true" : "false";
      return;
    case Type::number_integer:
      appendInteger(out, value.template get<std::int64_t>());
      return;
    case Type::number_unsigned:
      appendInteger(out, value.template get<std::uint64_t>());
      return;
    case Type::number_float:
      appendFloat(out, value.template get<double>());
      return;
    case Type::string:
      appendQuoted(out, value.template get_ref<const typename Json::string_t&>());
      return;
    case Type::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        appendValue(out, element);
      }
      out += ']';
      return;
    }
    case Type::object: {
      // Iteration order is the container's: insertion order for Ordered; for Sorted, std::map with
      // std::less<std::string>, whose char_traits<char> compares as unsigned char, i.e. byte order.
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        appendQuoted(out, key);
        out += ':';
        appendValue(out, member);
      }
      out += '}';
      return;
    }
    case Type::binary:
    case Type::discarded:
      break;
  }
  throw std::invalid_argument("JSON value of a kind that has no text form");
}

}  // namespace

std::string encode(const Ordered& value) {
  std::string out;
  appendValue(out, value);
  return out;
}

std::string encode(const Sorted& value) {
  std::string out;
  appendValue(out, value);
  return out;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendQuoted(out, text);
  return out;
}

std::string formatFloat(double value) {
  std::string out;
  appendFloat(out, value);
  return out;
}

}  // namespace json
