// Serving one in-memory file with content types, conditional requests and byte ranges, by the
// rules of HTTP that browsers and the page's own range reads rely on.
#include "net/content_serving.h"

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "net/local_answers.h"
#include "util/strings.h"
#include "util/time_format.h"

namespace net {
namespace {

// ---------------------------------------------------------------------------------------------
// Content types

struct ExtensionType {
  // Entries keep the leading dot so they compare directly with what extensionOf returns.
  std::string_view extension;
  std::string_view type;
};

// contentTypeFor scans this table in order and takes the first match. No extension appears twice,
// so the order of entries does not change any result.
constexpr std::array kExtensionTypes{
    ExtensionType{".html", "text/html; charset=utf-8"},  ExtensionType{".htm", "text/html; charset=utf-8"},
    ExtensionType{".js", "text/javascript; charset=utf-8"}, ExtensionType{".mjs", "text/javascript; charset=utf-8"},
    ExtensionType{".css", "text/css; charset=utf-8"},    ExtensionType{".json", "application/json"},
    ExtensionType{".png", "image/png"},                  ExtensionType{".ico", "image/x-icon"},
    ExtensionType{".svg", "image/svg+xml"},              ExtensionType{".gif", "image/gif"},
    ExtensionType{".jpg", "image/jpeg"},                 ExtensionType{".jpeg", "image/jpeg"},
    ExtensionType{".webp", "image/webp"},                ExtensionType{".avif", "image/avif"},
    ExtensionType{".woff2", "font/woff2"},               ExtensionType{".woff", "font/woff"},
    ExtensionType{".txt", "text/plain; charset=utf-8"},  ExtensionType{".pdf", "application/pdf"},
    ExtensionType{".wasm", "application/wasm"},          ExtensionType{".xml", "text/xml; charset=utf-8"},
};

// The extension of the last path element, dot included ("" when it has none).
std::string_view extensionOf(std::string_view name) {
  // Scans backwards, so the last dot wins and a '/' ends the search: "a/b.tar.gz" gives ".gz",
  // "dir.d/file" gives "" and "file." gives ".". The `i-- > 0` form visits size-1 down to 0
  // without the unsigned index wrapping.
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == '/') break;
    if (name[i] == '.') return name.substr(i);
  }
  return {};
}

// These are the bytes skipped before the HTML and XML checks in sniffContentType.
bool isSniffSpace(unsigned char c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }

// An HTML marker counts only when a tag-ending byte follows it, so "<bold" is not "<b".
bool hasHtmlMarker(std::string_view data) {
  static constexpr std::array<std::string_view, 17> kMarkers{
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
      "<A",             "<STYLE", "<TITLE", "<B",   "<BODY",   "<BR",     "<P",  "<!--"};
  // Leading sniff space is dropped first, so "  <P>hi" is tested as "<P>hi", which matches "<P"
  // followed by '>'.
  std::size_t start = 0;
  while (start < data.size() && isSniffSpace(static_cast<unsigned char>(data[start]))) ++start;
  data.remove_prefix(start);
  for (auto marker : kMarkers) {
    // A marker needs one more byte after it, so data that ends right at "<HTML" does not count.
    if (data.size() < marker.size() + 1) continue;
    if (!util::iequals(data.substr(0, marker.size()), marker)) continue;
    char after = data[marker.size()];
    if (after == ' ' || after == '>') return true;
  }
  return false;
}

std::string sniffContentType(std::string_view content) {
  // Only the first 512 bytes decide, as browsers sniff.
  std::string_view data = content.substr(0, 512);
  // data is at most 512 bytes, and substr clamps, so a signature longer than the data simply fails
  // to match.
  auto startsWith = [&](std::string_view magic) { return data.substr(0, magic.size()) == magic; };
  // Byte-order marks are checked before anything else, so marked content is sniffed as text/plain
  // even if HTML follows the mark.
  if (startsWith("\xFE\xFF")) return "text/plain; charset=utf-16be";
  if (startsWith("\xFF\xFE")) return "text/plain; charset=utf-16le";
  if (startsWith("\xEF\xBB\xBF")) return "text/plain; charset=utf-8";
  if (hasHtmlMarker(data)) return "text/html; charset=utf-8";
  // The XML check skips leading space itself. The binary signatures below must start at byte 0.
  std::size_t ws = 0;
  while (ws < data.size() && isSniffSpace(static_cast<unsigned char>(data[ws]))) ++ws;
  if (data.substr(ws, 5) == "<?xml") return "text/xml; charset=utf-8";
  if (startsWith("%PDF-")) return "application/pdf";
  if (startsWith("GIF87a") || startsWith("GIF89a")) return "image/gif";
  if (startsWith("\x89PNG\x0D\x0A\x1A\x0A")) return "image/png";
  if (startsWith("\xFF\xD8\xFF")) return "image/jpeg";
  // Reached only when no signature matched. A single listed control byte anywhere in the first 512
  // makes the content binary. Empty content finds none and falls through to plain UTF-8 text.
  for (unsigned char c : data) {
    // Control bytes that never occur in text; tab, line ends, form feed and escape do.
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) {
      return "application/octet-stream";
    }
  }
  return "text/plain; charset=utf-8";
}

// ---------------------------------------------------------------------------------------------
// Conditional requests

enum class Cond { None, True, False };

// Trims space, tab, CR and LF from both ends. The result is a view into the caller's storage.
std::string_view trimHttpSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Splits the first entity tag ("x" or W/"x") off `s`; an empty tag means `s` does not start with one.
std::string_view scanETag(std::string_view s, std::string_view* rest) {
  // The result keeps its quotes and any W/ prefix, and *rest is set to whatever follows the
  // closing quote. When no tag is found, *rest is left untouched.
  s = trimHttpSpace(s);
  std::size_t start = util::startsWith(s, "W/") ? 2 : 0;
  // After the optional prefix there must be an opening quote and at least one more byte, so "" and
  // "W/" alone give no tag.
  if (s.size() - start < 2 || s[start] != '"') return {};
  for (std::size_t i = start + 1; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      *rest = s.substr(i + 1);
      return s.substr(0, i + 1);
    }
    // A byte outside the accepted ranges gives no tag, and so does reaching the end without a
    // closing quote.
    if (!(c == 0x21 || (c >= 0x23 && c <= 0x7E) || c >= 0x80)) return {};
  }
  return {};
}

// Walks an entity-tag list. This content has no entity tag, so no listed tag ever matches; only
// "*" does. Returns whether "*" was reached before the list ended or turned malformed.
bool listHasWildcard(std::string_view list) {
  // Example: "\"a\", *" skips the tag "a", then the comma, then reaches "*" and returns true.
  // "abc, *" stops at "abc" and returns false.
  while (true) {
    list = trimHttpSpace(list);
    if (list.empty()) return false;
    // Empty elements are skipped, so ", ,*" still finds the wildcard.
    if (list.front() == ',') {
      list.remove_prefix(1);
      continue;
    }
    if (list.front() == '*') return true;
    std::string_view rest;
    if (scanETag(list, &rest).empty()) return false;
    list = rest;
  }
}

// The result is None when the header is absent. Otherwise only "*" passes, and any list of tags
// yields False, which serveContent answers with 412.
Cond checkIfMatch(const Request& req) {
  std::string header = req.headers.get("If-Match");
  if (header.empty()) return Cond::None;
  return listHasWildcard(header) ? Cond::True : Cond::False;
}

// The meaning is reversed from If-Match: "*" fails the check (False), while a list of tags never
// matches and so passes (True).
Cond checkIfNoneMatch(const Request& req) {
  std::string header = req.headers.get("If-None-Match");
  if (header.empty()) return Cond::None;
  return listHasWildcard(header) ? Cond::False : Cond::True;
}

// A modification time of 0 counts as unknown for the date checks, as for Last-Modified.
bool knownTime(std::optional<std::time_t> modTime) { return modTime.has_value() && *modTime != 0; }

// Returns None when the header is missing, the time is unknown or the date does not parse, so only
// a readable date can lead to 412. Times compare in whole seconds: modTime 1000 against a header
// date of 1000 passes.
Cond checkIfUnmodifiedSince(const Request& req, std::optional<std::time_t> modTime) {
  std::string header = req.headers.get("If-Unmodified-Since");
  std::time_t since = 0;
  if (header.empty() || !knownTime(modTime) || !util::parseHttpDate(header, &since)) return Cond::None;
  return *modTime <= since ? Cond::True : Cond::False;
}

// Applies only to GET and HEAD. Content no newer than the header date gives False, which
// serveContent turns into 304.
Cond checkIfModifiedSince(const Request& req, std::optional<std::time_t> modTime) {
  if (req.method != "GET" && req.method != "HEAD") return Cond::None;
  std::string header = req.headers.get("If-Modified-Since");
  std::time_t since = 0;
  if (header.empty() || !knownTime(modTime) || !util::parseHttpDate(header, &since)) return Cond::None;
  return *modTime <= since ? Cond::False : Cond::True;
}

// False means serveContent drops the Range header and sends the whole file with 200. A date must
// equal the modification time exactly; a later date is not enough.
Cond checkIfRange(const Request& req, std::optional<std::time_t> modTime) {
  if (req.method != "GET" && req.method != "HEAD") return Cond::None;
  std::string header = req.headers.get("If-Range");
  if (header.empty()) return Cond::None;
  std::string_view rest;
  // An entity tag can only match an entity tag of the content, and this content has none.
  if (!scanETag(header, &rest).empty()) return Cond::False;
  // Here a modification time of 0 is still compared, unlike in the date checks above.
  if (!modTime) return Cond::False;
  std::time_t when = 0;
  if (!util::parseHttpDate(header, &when)) return Cond::False;
  return when == *modTime ? Cond::True : Cond::False;
}

// Removes the body headers and the body but keeps Last-Modified, which serveContent sets before
// any check runs.
void writeNotModified(Response& resp) {
  resp.headers.remove("Content-Type");
  resp.headers.remove("Content-Length");
  resp.headers.remove("Content-Encoding");
  resp.status = 304;
  resp.body.clear();
}

// ---------------------------------------------------------------------------------------------
// Ranges

struct ByteRange {
  // start is the offset of the first byte. Every range that parseRanges stores has a length of at
  // least 1.
  std::int64_t start = 0;
  std::int64_t length = 0;

  // Example: start 7, length 3, size 10 gives "bytes 7-9/10".
  [[nodiscard]] std::string contentRange(std::int64_t size) const {
    return "bytes " + std::to_string(start) + "-" + std::to_string(start + length - 1) + "/" + std::to_string(size);
  }
};

// None also covers a request with no Range header. Both errors lead to 416, except NoOverlap on an
// empty file.
enum class RangeError { None, Invalid, NoOverlap };

// A signed decimal integer: optional sign, digits, no overflow.
bool parseInt64(std::string_view s, std::int64_t* out) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  std::uint64_t value = 0;
  // The limit is one larger for negatives, so "-9223372036854775808" parses while the same digits
  // without a sign fail.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // The check runs before multiplying: value*10+digit exceeds limit exactly when value >
    // (limit-digit)/10, so the unsigned arithmetic never wraps.
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *out = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
  return true;
}

// Ranges are returned in header order, clipped to the file and not merged, so overlapping or
// repeated ranges are kept.
RangeError parseRanges(std::string_view header, std::int64_t size, std::vector<ByteRange>* out) {
  out->clear();
  if (header.empty()) return RangeError::None;
  constexpr std::string_view kUnit = "bytes=";
  if (!util::startsWith(header, kUnit)) return RangeError::Invalid;
  header.remove_prefix(kUnit.size());
  bool noOverlap = false;
  while (true) {
    auto comma = header.find(',');
    std::string_view item = trimHttpSpace(header.substr(0, comma));
    // Empty items between commas are skipped, so "bytes=0-1,,5-" yields two ranges.
    if (!item.empty()) {
      auto dash = item.find('-');
      if (dash == std::string_view::npos) return RangeError::Invalid;
      std::string_view first = trimHttpSpace(item.substr(0, dash));
      std::string_view last = trimHttpSpace(item.substr(dash + 1));
      ByteRange r;
      std::int64_t n = 0;
      if (first.empty()) {
        // "-N": the last N bytes.
        if (last.empty() || last.front() == '-' || !parseInt64(last, &n) || n < 0) return RangeError::Invalid;
        if (n > size) n = size;
        if (n == 0) {
          noOverlap = true;  // "-0", or any suffix of an empty file: no byte to send
        } else {
          r.start = size - n;
          r.length = size - r.start;
          out->push_back(r);
        }
      } else {
        if (!parseInt64(first, &n) || n < 0) return RangeError::Invalid;
        // A start at or past the end is not an error on its own. With size 10, "bytes=10-" adds
        // nothing and only marks noOverlap.
        if (n >= size) {
          noOverlap = true;
        } else {
          r.start = n;
          if (last.empty()) {
            r.length = size - r.start;
          } else {
            // An end before the start is invalid. An end past the file is clipped, so with size 10
            // "5-100" becomes start 5, length 5.
            if (!parseInt64(last, &n) || r.start > n) return RangeError::Invalid;
            if (n >= size) n = size - 1;
            r.length = n - r.start + 1;
          }
          out->push_back(r);
        }
      }
    }
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  // NoOverlap is returned only when nothing overlapped at all. "bytes=0-1,50-60" on a 10-byte file
  // returns just the first range.
  if (noOverlap && out->empty()) return RangeError::NoOverlap;
  return RangeError::None;
}

std::string randomBoundary() {
  // Each thread seeds its own engine once from std::random_device. The 30 random bytes become 60
  // lowercase hex characters.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(60);
  for (int i = 0; i < 30; ++i) {
    auto byte = static_cast<unsigned>(rng() & 0xFF);
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string multipartBody(const std::vector<ByteRange>& ranges, std::string_view boundary, std::string_view type,
                          std::string_view content) {
  const auto size = static_cast<std::int64_t>(content.size());
  std::string body;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    // The first delimiter has no leading CRLF. Each later one starts with the CRLF that ends the
    // previous part's data.
    body += i == 0 ? "--" : "\r\n--";
    body += boundary;
    // Part headers in name order: Content-Range before Content-Type.
    body += "\r\nContent-Range: " + ranges[i].contentRange(size) + "\r\nContent-Type: ";
    // Every part carries the file's own type; only the response header becomes multipart.
    body += type;
    body += "\r\n\r\n";
    body += content.substr(static_cast<std::size_t>(ranges[i].start), static_cast<std::size_t>(ranges[i].length));
  }
  // The closing delimiter is the boundary followed by "--".
  body += "\r\n--";
  body += boundary;
  body += "--\r\n";
  return body;
}

// Error answers say nothing about the content, so its validators do not go with them.
void writeContentError(Response& resp, int status, std::string_view message) {
  // Content-Range is not among these names, so one set before the call stays in the response.
  for (std::string_view name : {"Cache-Control", "Content-Encoding", "Etag", "Last-Modified"}) {
    resp.headers.remove(name);
  }
  writeError(resp, status, message);
}

}  // namespace

// The extension is tried first, and the content is sniffed only when the name has no extension or
// an unlisted one. A ".txt" name holding HTML is still text/plain.
std::string contentTypeFor(std::string_view name, std::string_view content) {
  std::string_view ext = extensionOf(name);
  if (!ext.empty()) {
    for (const auto& entry : kExtensionTypes) {
      if (util::iequals(entry.extension, ext)) return std::string(entry.type);
    }
  }
  return sniffContentType(content);
}

Response serveContent(const Request& req, std::string_view name, std::optional<std::time_t> modTime,
                      std::string_view content) {
  Response resp;
  // Set before the checks so that 304 and 412 answers carry it too.
  if (knownTime(modTime)) resp.headers.set("Last-Modified", util::formatHttpDate(*modTime));

  // Precondition order: If-Match, If-Unmodified-Since, If-None-Match, If-Modified-Since.
  Cond cond = checkIfMatch(req);
  // If-Unmodified-Since is read only when If-Match is absent; a present If-Match decides alone.
  if (cond == Cond::None) cond = checkIfUnmodifiedSince(req, modTime);
  if (cond == Cond::False) {
    resp.status = 412;
    return resp;
  }
  // False here means "*" matched. GET and HEAD get 304; other methods get 412.
  switch (checkIfNoneMatch(req)) {
    case Cond::False:
      if (req.method == "GET" || req.method == "HEAD") {
        writeNotModified(resp);
      } else {
        resp.status = 412;
      }
      return resp;
    case Cond::None:
      // If-Modified-Since is consulted only when If-None-Match is absent. A present, passing
      // If-None-Match overrides it.
      if (checkIfModifiedSince(req, modTime) == Cond::False) {
        writeNotModified(resp);
        return resp;
      }
      break;
    case Cond::True:
      break;
  }

  std::string rangeHeader = req.headers.get("Range");
  // A failing If-Range only drops the range, so the request gets the whole file with 200.
  if (!rangeHeader.empty() && checkIfRange(req, modTime) == Cond::False) rangeHeader.clear();

  // The multipart branch later replaces this header, but the parts keep this type.
  const std::string type = contentTypeFor(name, content);
  resp.headers.set("Content-Type", type);

  const auto size = static_cast<std::int64_t>(content.size());
  std::vector<ByteRange> ranges;
  switch (parseRanges(rangeHeader, size, &ranges)) {
    case RangeError::None:
      break;
    case RangeError::NoOverlap:
      // Some clients put a Range on every request; an empty file is then simply sent whole.
      if (size == 0) {
        ranges.clear();
        break;
      }
      resp.headers.set("Content-Range", "bytes */" + std::to_string(size));
      writeContentError(resp, 416, "invalid range: failed to overlap");
      return resp;
    case RangeError::Invalid:
      writeContentError(resp, 416, "invalid range");
      return resp;
  }

  // Ranges that add up to more than the file are an attack or a confused client: send it whole.
  std::int64_t total = 0;
  for (const auto& r : ranges) total += r.length;
  if (total > size) ranges.clear();

  resp.status = 200;
  if (ranges.size() == 1) {
    resp.status = 206;
    resp.headers.set("Content-Range", ranges.front().contentRange(size));
    resp.body.assign(content.substr(static_cast<std::size_t>(ranges.front().start),
                                    static_cast<std::size_t>(ranges.front().length)));
  } else if (ranges.size() > 1) {
    resp.status = 206;
    const std::string boundary = randomBoundary();
    resp.headers.set("Content-Type", "multipart/byteranges; boundary=" + boundary);
    resp.body = multipartBody(ranges, boundary, type, content);
  } else {
    resp.body.assign(content);
  }
  resp.headers.set("Accept-Ranges", "bytes");
  // Content-Length is taken from the full body before HEAD empties it, so HEAD reports the same
  // length as GET.
  resp.headers.set("Content-Length", std::to_string(resp.body.size()));
  if (req.method == "HEAD") resp.body.clear();
  return resp;
}

}  // namespace net
