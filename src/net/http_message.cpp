/*
 * Header lookup, status reason texts and the small text encoders used when reading requests and
 * writing answers. Headers keeps its fields in one vector, and every lookup walks it from the
 * front comparing names through util::iequals, so find() and get() see the first field of a name
 * while values() and count() see all of them. The free functions hold no state.
 */
#include "net/http_message.h"

#include <algorithm>

#include "util/strings.h"

namespace net {

// The pointer points into the field vector, so it holds only until the next add(), set() or
// remove().
const std::string* Headers::find(std::string_view name) const {
  for (const auto& f : fields_) {
    if (util::iequals(f.name, name)) return &f.value;
  }
  return nullptr;
}

std::string Headers::get(std::string_view name) const {
  const auto* v = find(name);
  return v ? *v : std::string();
}

std::vector<std::string> Headers::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& f : fields_) {
    if (util::iequals(f.name, name)) out.push_back(f.value);
  }
  return out;
}

std::size_t Headers::count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(fields_.begin(), fields_.end(), [&](const Header& f) { return util::iequals(f.name, name); }));
}

void Headers::add(std::string name, std::string value) { fields_.push_back({std::move(name), std::move(value)}); }

// Keeps the first match where it stands, gives it the new spelling of the name and value, and
// erases later fields of that name; with no match the field goes at the end. For example,
// Accept:a, Host:h, accept:b followed by set("ACCEPT", "c") leaves ACCEPT:c, Host:h.
void Headers::set(std::string name, std::string value) {
  auto it = std::find_if(fields_.begin(), fields_.end(), [&](const Header& f) { return util::iequals(f.name, name); });
  if (it == fields_.end()) {
    fields_.push_back({std::move(name), std::move(value)});
    return;
  }
  it->name = std::move(name);
  it->value = std::move(value);
  fields_.erase(std::remove_if(std::next(it), fields_.end(),
                               [&](const Header& f) { return util::iequals(f.name, it->name); }),
                fields_.end());
}

void Headers::remove(std::string_view name) {
  fields_.erase(
      std::remove_if(fields_.begin(), fields_.end(), [&](const Header& f) { return util::iequals(f.name, name); }),
      fields_.end());
}

// Codes not listed here give an empty string.
std::string_view statusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// Uppercases the first letter and each letter after a '-', and lowercases the rest, so
// "x-ORBEX-mode" becomes "X-Orbex-Mode"; a name with a space comes back as given.
std::string canonicalHeaderName(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (auto& c : out) {
    if (c == ' ') return std::string(name);  // not a valid token: leave as is
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The output is cleared first and may hold part of the result when false is returned. A '%' needs
// two hex digits after it: "a%2Fb" gives "a/b", while "%2" and "%G1" give false; '+' is left as it
// is.
bool percentDecode(std::string_view in, std::string* out) {
  out->clear();
  out->reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      *out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    int hi = hexValue(in[i + 1]);
    int lo = hexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

std::string escapePath(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Reading unsigned bytes keeps both table indexes in 0..15 for bytes above 0x7F: a space becomes
  // "%20" and byte 0xC3 becomes "%C3".
  for (unsigned char c : path) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("-_.~$&+,/:;=@").find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace net

namespace net {

// Quotes are escaped as well, so the result can sit inside a quoted attribute as well as in text.
std::string htmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace net
