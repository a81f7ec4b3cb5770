// One in-memory file as the file routes answer it: types, preconditions, ranges, HEAD.
#include "net/content_serving.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/time_format.h"

namespace {

using namespace std::string_view_literals;

// 2026-12-16 00:05:07 UTC.
constexpr std::time_t kModTime = 1797379507;
// The same instant as kModTime in HTTP date form, and the seconds either side, for comparisons
// made to the second.
constexpr std::string_view kModDate = "Wed, 16 Dec 2026 00:05:07 GMT";
constexpr std::string_view kSecondBefore = "Wed, 16 Dec 2026 00:05:06 GMT";
constexpr std::string_view kSecondAfter = "Wed, 16 Dec 2026 00:05:08 GMT";
// Ten bytes, so a range reads directly as its offsets: bytes=2-4 is "234".
constexpr std::string_view kDigits = "0123456789";

// Every request targets /data.txt. Headers are added in the given order, so a case can place one
// before another.
net::Request makeRequest(std::string method, std::vector<std::pair<std::string, std::string>> headers = {}) {
  net::Request req;
  req.method = std::move(method);
  req.path = req.rawPath = req.target = "/data.txt";
  for (auto& [name, value] : headers) req.headers.add(name, value);
  return req;
}

struct TypeCase {
  const char* name;
  std::string_view fileName;
  std::string_view content;
  std::string_view expected;
};

// The lower-cased extension after the last dot of the final path part decides first, which is why
// "notes.txt" with control bytes is still text. Content is sniffed only without a known extension.
// A PNG, GIF or JPEG signature, or an HTML marker after leading blanks, names the type. UTF-8 text
// and empty content give text/plain, and a NUL byte gives octet-stream.
TEST(ContentServing, contentTypeByExtensionThenSniffed) {
  const std::array cases{
      TypeCase{"html", "index.html", "", "text/html; charset=utf-8"},
      TypeCase{"htm", "old.htm", "", "text/html; charset=utf-8"},
      TypeCase{"script", "app.js", "", "text/javascript; charset=utf-8"},
      TypeCase{"module script", "core/api.mjs", "", "text/javascript; charset=utf-8"},
      TypeCase{"style sheet", "app.css", "", "text/css; charset=utf-8"},
      TypeCase{"json", "data.json", "", "application/json"},
      TypeCase{"png", "icon.png", "", "image/png"},
      TypeCase{"icon", "favicon.ico", "", "image/x-icon"},
      TypeCase{"svg", "logo.svg", "", "image/svg+xml"},
      TypeCase{"gif", "a.gif", "", "image/gif"},
      TypeCase{"jpg", "a.jpg", "", "image/jpeg"},
      TypeCase{"jpeg", "a.jpeg", "", "image/jpeg"},
      TypeCase{"webp", "a.webp", "", "image/webp"},
      TypeCase{"woff2 before woff", "fonts/inter.woff2", "", "font/woff2"},
      TypeCase{"woff", "fonts/inter.woff", "", "font/woff"},
      TypeCase{"text", "notes.txt", "\x01\x02", "text/plain; charset=utf-8"},
      TypeCase{"pdf", "a.pdf", "", "application/pdf"},
      TypeCase{"wasm", "a.wasm", "", "application/wasm"},
      TypeCase{"xml", "a.xml", "", "text/xml; charset=utf-8"},
      TypeCase{"extension in capitals", "INDEX.HTML", "", "text/html; charset=utf-8"},
      TypeCase{"mixed case extension", "Icon.Png", "", "image/png"},
      TypeCase{"last extension counts", "app.min.js", "", "text/javascript; charset=utf-8"},
      TypeCase{"dot in a folder is no extension", "v1.2/README", "plain words", "text/plain; charset=utf-8"},
      TypeCase{"unknown extension, html marker", "page.tmpl", "  <!DOCTYPE html><p>", "text/html; charset=utf-8"},
      TypeCase{"unknown extension, html marker any case", "page", "<Html>", "text/html; charset=utf-8"},
      TypeCase{"marker needs a tag end", "page", "<bold", "text/plain; charset=utf-8"},
      TypeCase{"png magic", "blob", "\x89PNG\r\n\x1a\n\0\0"sv, "image/png"},
      TypeCase{"gif magic", "blob", "GIF89a....", "image/gif"},
      TypeCase{"jpeg magic", "blob", "\xff\xd8\xff\xe0", "image/jpeg"},
      TypeCase{"utf-8 text", "blob", "상품 목록\n", "text/plain; charset=utf-8"},
      TypeCase{"empty", "blob", "", "text/plain; charset=utf-8"},
      TypeCase{"control bytes", "blob", "ab\0cd"sv, "application/octet-stream"},
  };
  // The case name is printed on failure so the failing file name is identified.
  for (const auto& [name, fileName, content, expected] : cases) {
    EXPECT_EQ(net::contentTypeFor(fileName, content), expected) << name;
  }
}

struct RangeCase {
  const char* name;
  std::string_view range;
  int status;
  std::string_view body;
  std::string_view contentRange;  // "" when the answer must not carry one
};

TEST(ContentServing, byteRanges) {
  const std::array cases{
      RangeCase{"no range", "", 200, "0123456789", ""},
      RangeCase{"single range", "bytes=2-4", 206, "234", "bytes 2-4/10"},
      RangeCase{"open end", "bytes=7-", 206, "789", "bytes 7-9/10"},
      RangeCase{"suffix", "bytes=-3", 206, "789", "bytes 7-9/10"},
      RangeCase{"suffix longer than the file", "bytes=-50", 206, "0123456789", "bytes 0-9/10"},
      RangeCase{"end past the size clipped", "bytes=5-100", 206, "56789", "bytes 5-9/10"},
      RangeCase{"blanks and empty entries", "bytes= 1-2 ,, ", 206, "12", "bytes 1-2/10"},
      RangeCase{"one of two ranges outside", "bytes=20-30, 1-2", 206, "12", "bytes 1-2/10"},
      RangeCase{"whole file", "bytes=0-9", 206, "0123456789", "bytes 0-9/10"},
      RangeCase{"ranges larger than the file ignored", "bytes=0-5,3-9", 200, "0123456789", ""},
      RangeCase{"start at the size", "bytes=10-", 416, "invalid range: failed to overlap\n", "bytes */10"},
      RangeCase{"every range outside", "bytes=20-30,40-", 416, "invalid range: failed to overlap\n", "bytes */10"},
      RangeCase{"end before start", "bytes=5-2", 416, "invalid range\n", ""},
      RangeCase{"other unit", "items=0-1", 416, "invalid range\n", ""},
      RangeCase{"no dash", "bytes=3", 416, "invalid range\n", ""},
      RangeCase{"not a number", "bytes=a-b", 416, "invalid range\n", ""},
      RangeCase{"negative suffix", "bytes=--5", 416, "invalid range\n", ""},
      RangeCase{"empty suffix", "bytes=-", 416, "invalid range\n", ""},
      RangeCase{"zero-length suffix", "bytes=-0", 416, "invalid range: failed to overlap\n", "bytes */10"},
      RangeCase{"zero-length suffix beside a good range", "bytes=-0,1-2", 206, "12", "bytes 1-2/10"},
      RangeCase{"malformed after a good range", "bytes=0-1,x", 416, "invalid range\n", ""},
  };
  for (const auto& [name, range, status, body, contentRange] : cases) {
    // A request with no Range header at all, not one with an empty value.
    auto req = range.empty() ? makeRequest("GET") : makeRequest("GET", {{"Range", std::string(range)}});
    auto resp = net::serveContent(req, "data.txt", kModTime, kDigits);
    EXPECT_EQ(resp.status, status) << name;
    EXPECT_EQ(resp.body, body) << name;
    EXPECT_EQ(resp.headers.get("Content-Range"), contentRange) << name;
    // A 416 is plain error text marked nosniff, without Accept-Ranges or Last-Modified.
    if (status == 416) {
      EXPECT_EQ(resp.headers.get("Content-Type"), "text/plain; charset=utf-8") << name;
      EXPECT_EQ(resp.headers.get("X-Content-Type-Options"), "nosniff") << name;
      EXPECT_FALSE(resp.headers.has("Accept-Ranges")) << name;
      EXPECT_FALSE(resp.headers.has("Last-Modified")) << name;
    } else {
      EXPECT_EQ(resp.headers.get("Content-Type"), "text/plain; charset=utf-8") << name;
      EXPECT_EQ(resp.headers.get("Accept-Ranges"), "bytes") << name;
      // Content-Length follows the part sent, 3 for bytes=2-4.
      EXPECT_EQ(resp.headers.get("Content-Length"), std::to_string(body.size())) << name;
      EXPECT_EQ(resp.headers.get("Last-Modified"), kModDate) << name;
    }
  }
}

// Empty content has no byte for "bytes=0-" to start at, yet the answer is a zero-length 200, not a
// 416.
TEST(ContentServing, rangeOnEmptyContentSendsItWhole) {
  auto resp = net::serveContent(makeRequest("GET", {{"Range", "bytes=0-"}}), "empty.txt", kModTime, "");
  EXPECT_EQ(resp.status, 200);
  EXPECT_EQ(resp.headers.get("Content-Length"), "0");
  EXPECT_FALSE(resp.headers.has("Content-Range"));
}

TEST(ContentServing, severalRangesMakeAMultipartAnswer) {
  // "-3" is the suffix 7-9, so two parts are sent: "01" and "789".
  auto get = net::serveContent(makeRequest("GET", {{"Range", "bytes=0-1,-3"}}), "app.js", kModTime, kDigits);
  ASSERT_EQ(get.status, 206);
  const std::string type = get.headers.get("Content-Type");
  constexpr std::string_view kPrefix = "multipart/byteranges; boundary=";
  ASSERT_EQ(type.substr(0, kPrefix.size()), kPrefix);
  const std::string boundary = type.substr(kPrefix.size());
  // The boundary is always 60 lowercase hex characters, so its length, and thus Content-Length, is
  // the same across answers.
  EXPECT_EQ(boundary.size(), 60u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Each part carries its own Content-Range and the file's type. The body ends with the boundary
  // followed by "--\r\n", and there is no top-level Content-Range.
  const std::string expected = "--" + boundary +
                               "\r\nContent-Range: bytes 0-1/10\r\nContent-Type: text/javascript; charset=utf-8\r\n\r\n01"
                               "\r\n--" + boundary +
                               "\r\nContent-Range: bytes 7-9/10\r\nContent-Type: text/javascript; charset=utf-8\r\n\r\n789"
                               "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(get.body, expected);
  EXPECT_EQ(get.headers.get("Content-Length"), std::to_string(expected.size()));
  EXPECT_FALSE(get.headers.has("Content-Range"));

  auto head = net::serveContent(makeRequest("HEAD", {{"Range", "bytes=0-1,-3"}}), "app.js", kModTime, kDigits);
  EXPECT_EQ(head.status, 206);
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(head.headers.get("Content-Length"), std::to_string(expected.size()));
  // HEAD still reports the full multipart length although its own boundary differs.
  EXPECT_NE(head.headers.get("Content-Type"), type) << "every answer draws a new boundary";
}

struct ConditionalCase {
  const char* name;
  const char* method;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::time_t> modTime;
  int status;
};

// If-Modified-Since applies only to GET and HEAD with a nonzero time, in any of the three HTTP
// date forms, giving 304 when the file is not newer. If-Unmodified-Since gives 412 when it is
// newer. Only If-Match "*" matches, and If-Match decides ahead of If-Unmodified-Since.
// If-None-Match "*" gives 304 on GET and 412 on POST, and any If-None-Match makes
// If-Modified-Since unread.
TEST(ContentServing, conditionalRequestsCompareToTheSecond) {
  const std::string same(kModDate), before(kSecondBefore), after(kSecondAfter);
  const std::vector<ConditionalCase> cases{
      {"no condition", "GET", {}, kModTime, 200},
      {"modified since: same second", "GET", {{"If-Modified-Since", same}}, kModTime, 304},
      {"modified since: later date", "GET", {{"If-Modified-Since", after}}, kModTime, 304},
      {"modified since: a second earlier", "GET", {{"If-Modified-Since", before}}, kModTime, 200},
      {"modified since: rfc 850 date", "GET", {{"If-Modified-Since", "Wednesday, 16-Dec-26 00:05:07 GMT"}}, kModTime,
       304},
      {"modified since: asctime date", "HEAD", {{"If-Modified-Since", "Wed Dec 16 00:05:07 2026"}}, kModTime, 304},
      {"modified since: unreadable date", "GET", {{"If-Modified-Since", "yesterday"}}, kModTime, 200},
      {"modified since: ignored for POST", "POST", {{"If-Modified-Since", same}}, kModTime, 200},
      {"modified since: no modification time", "GET", {{"If-Modified-Since", same}}, std::nullopt, 200},
      {"modified since: zero modification time", "GET", {{"If-Modified-Since", same}}, std::time_t{0}, 200},
      {"unmodified since: a second earlier", "GET", {{"If-Unmodified-Since", before}}, kModTime, 412},
      {"unmodified since: same second", "GET", {{"If-Unmodified-Since", same}}, kModTime, 200},
      {"unmodified since: no modification time", "GET", {{"If-Unmodified-Since", before}}, std::nullopt, 200},
      {"if-match star", "GET", {{"If-Match", "*"}}, kModTime, 200},
      {"if-match star after a tag", "GET", {{"If-Match", "\"a\", *"}}, kModTime, 200},
      {"if-match tag never matches", "GET", {{"If-Match", "\"abc\""}}, kModTime, 412},
      {"if-match decides before unmodified-since", "GET", {{"If-Match", "*"}, {"If-Unmodified-Since", before}},
       kModTime, 200},
      {"if-none-match star on GET", "GET", {{"If-None-Match", "*"}}, kModTime, 304},
      {"if-none-match star on POST", "POST", {{"If-None-Match", "*"}}, kModTime, 412},
      {"if-none-match tag wins over modified-since", "GET", {{"If-None-Match", "\"x\""}, {"If-Modified-Since", same}},
       kModTime, 200},
  };
  for (const auto& c : cases) {
    auto req = makeRequest(c.method, c.headers);
    auto resp = net::serveContent(req, "index.html", c.modTime, "<p>page</p>");
    EXPECT_EQ(resp.status, c.status) << c.name;
    // A zero time counts as unknown, like nullopt, so no Last-Modified is sent.
    const bool dated = c.modTime && *c.modTime != 0;
    EXPECT_EQ(resp.headers.get("Last-Modified"), dated ? util::formatHttpDate(*c.modTime) : "") << c.name;
    // 304 and 412 send no body or content headers, but still send Last-Modified when dated.
    if (c.status == 304 || c.status == 412) {
      EXPECT_TRUE(resp.body.empty()) << c.name;
      EXPECT_FALSE(resp.headers.has("Content-Type")) << c.name;
      EXPECT_FALSE(resp.headers.has("Content-Length")) << c.name;
      EXPECT_FALSE(resp.headers.has("Accept-Ranges")) << c.name;
    } else {
      EXPECT_EQ(resp.body, "<p>page</p>") << c.name;
      EXPECT_EQ(resp.headers.get("Content-Type"), "text/html; charset=utf-8") << c.name;
    }
  }
}

// If-Range keeps the range only for a date equal to the modification time. Entity tags and
// unreadable values never match, so the whole file is sent. POST skips the check. Lengths are "2"
// for bytes=1-2, or "10" for all.
TEST(ContentServing, ifRangeKeepsTheRangeOnlyForTheSameDate) {
  const std::string same(kModDate), before(kSecondBefore);
  const std::vector<ConditionalCase> cases{
      {"same date", "GET", {{"If-Range", same}}, kModTime, 206},
      {"other date", "GET", {{"If-Range", before}}, kModTime, 200},
      {"entity tag", "GET", {{"If-Range", "\"v1\""}}, kModTime, 200},
      {"weak entity tag", "HEAD", {{"If-Range", "W/\"v1\""}}, kModTime, 200},
      {"unreadable", "GET", {{"If-Range", "soon"}}, kModTime, 200},
      {"no modification time", "GET", {{"If-Range", same}}, std::nullopt, 200},
      {"not looked at for POST", "POST", {{"If-Range", before}}, kModTime, 206},
  };
  for (const auto& c : cases) {
    auto headers = c.headers;
    headers.emplace_back("Range", "bytes=1-2");
    auto resp = net::serveContent(makeRequest(c.method, headers), "data.txt", c.modTime, kDigits);
    EXPECT_EQ(resp.status, c.status) << c.name;
    EXPECT_EQ(resp.headers.get("Content-Length"), c.status == 206 ? "2" : "10") << c.name;
    EXPECT_EQ(resp.headers.has("Content-Range"), c.status == 206) << c.name;
  }
}

TEST(ContentServing, headSendsTheHeadersWithoutTheBody) {
  auto get = net::serveContent(makeRequest("GET"), "index.html", kModTime, "<p>page</p>");
  auto head = net::serveContent(makeRequest("HEAD"), "index.html", kModTime, "<p>page</p>");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  // HEAD must carry exactly GET's header fields with the same values, Content-Length 11 for
  // "<p>page</p>" included, only dropping the body.
  EXPECT_EQ(head.headers.fields().size(), get.headers.fields().size());
  for (const auto& field : get.headers) EXPECT_EQ(head.headers.get(field.name), field.value) << field.name;
  EXPECT_EQ(head.headers.get("Content-Length"), "11");

  auto ranged = net::serveContent(makeRequest("HEAD", {{"Range", "bytes=-4"}}), "data.txt", kModTime, kDigits);
  EXPECT_EQ(ranged.status, 206);
  EXPECT_TRUE(ranged.body.empty());
  EXPECT_EQ(ranged.headers.get("Content-Length"), "4");
  // The suffix -4 of ten bytes is bytes 6-9.
  EXPECT_EQ(ranged.headers.get("Content-Range"), "bytes 6-9/10");
}

// With no modification time there is no Last-Modified, yet ranges are still offered.
TEST(ContentServing, noModificationTimeMeansNoLastModified) {
  auto resp = net::serveContent(makeRequest("GET"), "app.css", std::nullopt, "body{}");
  EXPECT_EQ(resp.status, 200);
  EXPECT_FALSE(resp.headers.has("Last-Modified"));
  EXPECT_EQ(resp.headers.get("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(resp.headers.get("Accept-Ranges"), "bytes");
  EXPECT_EQ(resp.headers.get("Content-Length"), "6");
}

}  // namespace
