// Tests the "/ui/" file route (index files, redirects and cleaned paths over the embedded tree) and the page route.
#include "host/static_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "embed/embedded_fs.h"
#include "util/time_format.h"

namespace {

// A fixed clock gives the Last-Modified and If-Modified-Since checks known values.
constexpr std::time_t kNow = 1797379507;  // 2026-12-16 00:05:07 UTC

// The target joins the raw path and the query with "?" only when there is a query; headers are
// added in the given order.
net::Request makeRequest(std::string method, std::string path, std::string query = {},
                         std::vector<std::pair<std::string, std::string>> headers = {}) {
  net::Request req;
  req.method = std::move(method);
  req.path = req.rawPath = std::move(path);
  req.rawQuery = std::move(query);
  req.target = req.rawPath + (req.rawQuery.empty() ? "" : "?" + req.rawQuery);
  for (auto& [name, value] : headers) req.headers.add(name, value);
  return req;
}

// The fixture tree linked into the test binary; every test stops early when the build lost it.
const std::optional<embed::EmbeddedFs>& fixtureTree() {
  // Built once on first use; sub("ui") gives no value when the linked tree has no ui folder.
  static const std::optional<embed::EmbeddedFs> ui = embed::uiTree().sub("ui");
  return ui;
}

// Dereferences without a check, so it is used only after the fixture's SetUp has asserted the tree
// is present.
const embed::EmbeddedFs& fixtureUi() { return *fixtureTree(); }

// An absent file reads as "", so expected bodies follow whatever the fixture tree holds.
std::string fixtureFile(std::string_view name) {
  const auto* file = fixtureUi().open(name);
  return file ? std::string(file->data) : std::string();
}

class StaticFiles : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp skips the test body, so fixtureUi() is never reached on an empty
  // tree.
  void SetUp() override { ASSERT_TRUE(fixtureTree().has_value()) << "the fixture tree has no ui/ folder"; }
};

// An absent header reads back as "", so an empty Location stands for no redirect.
constexpr const char* kNoRedirect = "";

struct FileCase {
  const char* name;
  const char* method;
  const char* path;
  const char* query;
  int status;
  const char* location;     // kNoRedirect when the answer is not a redirect
  const char* contentType;  // "" when the answer must carry none
  std::string body;
};

TEST_F(StaticFiles, servesTheTreeByFileServerRules) {
  const std::string fontListing =
      "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n"
      "<a href=\"inter.woff2\">inter.woff2</a>\n</pre>\n";
  // The tree is served under "/ui/" for any method, with the query ignored and "a/../b" cleaned. A
  // path ending in index.html is redirected to "./" before any lookup, so even a missing one gets
  // 301. A folder without its slash redirects to "name/" and a file with one to "../name", each
  // keeping the query. A folder without an index is listed, and anything not under "/ui/" is 404.
  const std::vector<FileCase> cases{
      {"script", "GET", "/ui/app.js", "", 200, kNoRedirect, "text/javascript; charset=utf-8", fixtureFile("app.js")},
      {"style sheet", "GET", "/ui/app.css", "", 200, kNoRedirect, "text/css; charset=utf-8", fixtureFile("app.css")},
      {"png", "GET", "/ui/icon.png", "", 200, kNoRedirect, "image/png", fixtureFile("icon.png")},
      {"icon", "GET", "/ui/favicon.ico", "", 200, kNoRedirect, "image/x-icon", fixtureFile("favicon.ico")},
      {"font in a folder", "GET", "/ui/fonts/inter.woff2", "", 200, kNoRedirect, "font/woff2",
       fixtureFile("fonts/inter.woff2")},
      {"any method gets the file", "POST", "/ui/app.js", "", 200, kNoRedirect, "text/javascript; charset=utf-8",
       fixtureFile("app.js")},
      {"query does not change the file", "GET", "/ui/app.css", "v=2", 200, kNoRedirect, "text/css; charset=utf-8",
       fixtureFile("app.css")},
      {"unclean path served cleaned", "GET", "/ui/fonts/../app.js", "", 200, kNoRedirect,
       "text/javascript; charset=utf-8", fixtureFile("app.js")},
      {"root serves index.html", "GET", "/ui/", "", 200, kNoRedirect, "text/html; charset=utf-8",
       fixtureFile("index.html")},
      {"index.html redirects to ./", "GET", "/ui/index.html", "", 301, "./", "", ""},
      {"index.html redirect keeps the query", "GET", "/ui/index.html", "a=1&b=2", 301, "./?a=1&b=2", "", ""},
      {"index.html in a folder redirects too", "GET", "/ui/fonts/index.html", "", 301, "./", "", ""},
      {"missing index.html redirects before the lookup", "HEAD", "/ui/nothing/index.html", "", 301, "./", "", ""},
      {"folder without slash", "GET", "/ui/fonts", "", 301, "fonts/", "", ""},
      {"folder without slash keeps the query", "GET", "/ui/fonts", "x=y", 301, "fonts/?x=y", "", ""},
      {"file with a slash", "GET", "/ui/app.js/", "", 301, "../app.js", "", ""},
      {"folder without index is listed", "GET", "/ui/fonts/", "", 200, kNoRedirect, "text/html; charset=utf-8",
       fontListing},
      {"missing file", "GET", "/ui/missing.js", "", 404, kNoRedirect, "text/plain; charset=utf-8",
       "404 page not found\n"},
      {"missing folder", "GET", "/ui/nothing/", "", 404, kNoRedirect, "text/plain; charset=utf-8",
       "404 page not found\n"},
      {"prefix required", "GET", "/app.js", "", 404, kNoRedirect, "text/plain; charset=utf-8", "404 page not found\n"},
      {"prefix without its slash", "GET", "/ui", "", 404, kNoRedirect, "text/plain; charset=utf-8",
       "404 page not found\n"},
  };
  for (const auto& c : cases) {
    auto resp = net::serveStaticFiles(makeRequest(c.method, c.path, c.query), fixtureUi());
    EXPECT_EQ(resp.status, c.status) << c.name;
    EXPECT_EQ(resp.headers.get("Location"), c.location) << c.name;
    EXPECT_EQ(resp.headers.get("Content-Type"), c.contentType) << c.name;
    EXPECT_EQ(resp.body, c.body) << c.name;
    // Embedded files carry no modification time, so no Last-Modified is sent.
    EXPECT_FALSE(resp.headers.has("Last-Modified")) << c.name;
    // Only 404 answers carry nosniff.
    EXPECT_EQ(resp.headers.get("X-Content-Type-Options"), c.status == 404 ? "nosniff" : "") << c.name;
  }
}

TEST_F(StaticFiles, escapedPrefixInTheRawPathIsNotTheRoute) {
  auto req = makeRequest("GET", "/ui/app.js");
  // The route is chosen by the raw path, so the escaped letter keeps this request off "/ui/" even
  // though the decoded path matches it.
  req.rawPath = "/%75i/app.js";
  auto resp = net::serveStaticFiles(req, fixtureUi());
  EXPECT_EQ(resp.status, 404);
  EXPECT_EQ(resp.body, "404 page not found\n");
}

TEST_F(StaticFiles, embeddedFilesAreNeverNotModified) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"If-Modified-Since", "Fri, 01 Jan 2100 00:00:00 GMT"},
      {"If-Unmodified-Since", "Thu, 01 Jan 1970 00:00:01 GMT"},
  };
  for (const auto& [header, value] : cases) {
    // With no modification time, both conditional headers are ignored whatever date they give.
    auto resp = net::serveStaticFiles(makeRequest("GET", "/ui/app.js", "", {{header, value}}), fixtureUi());
    EXPECT_EQ(resp.status, 200) << header;
    EXPECT_EQ(resp.body, fixtureFile("app.js")) << header;
  }
  // Without a modification time no If-Range date can match, so the whole file comes back.
  auto ranged = net::serveStaticFiles(
      makeRequest("GET", "/ui/app.js", "", {{"Range", "bytes=0-3"}, {"If-Range", "Thu, 01 Jan 1970 00:00:00 GMT"}}),
      fixtureUi());
  EXPECT_EQ(ranged.status, 200);
  auto plainRange = net::serveStaticFiles(makeRequest("GET", "/ui/app.js", "", {{"Range", "bytes=0-6"}}), fixtureUi());
  // The range 0-6 is inclusive, so 7 bytes come back with 206.
  EXPECT_EQ(plainRange.status, 206);
  EXPECT_EQ(plainRange.body, fixtureFile("app.js").substr(0, 7));
}

TEST_F(StaticFiles, listingEscapesNamesAndSortsByBareName) {
  const embed::EmbeddedFs tree(std::vector<embed::EmbeddedFile>{
      {"a b.txt", "1"},
      {"a-b/x", "2"},
      {"a/y", "3"},
      {"<x>&.txt", "4"},
      {"q?.txt", "5"},
      {"c:d.txt", "6"},
  });
  // Entries sort by bare name, folders without their slash. '<' comes before 'a', then "a" before
  // "a b.txt" before "a-b", since a blank sorts below '-'. In href, '<', '>', blank and '?' are
  // percent-escaped while '&' stays, and "c:d.txt" gets "./" so the colon is not read as a scheme.
  // Link text is HTML-escaped.
  const std::string expected =
      "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n"
      "<a href=\"%3Cx%3E&.txt\">&lt;x&gt;&amp;.txt</a>\n"
      "<a href=\"a/\">a/</a>\n"
      "<a href=\"a%20b.txt\">a b.txt</a>\n"
      "<a href=\"a-b/\">a-b/</a>\n"
      "<a href=\"./c:d.txt\">c:d.txt</a>\n"
      "<a href=\"q%3F.txt\">q?.txt</a>\n"
      "</pre>\n";
  auto get = net::serveStaticFiles(makeRequest("GET", "/ui/"), tree);
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, expected);

  auto head = net::serveStaticFiles(makeRequest("HEAD", "/ui/"), tree);
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  // HEAD sends no body but the Content-Length of the full listing.
  EXPECT_EQ(head.headers.get("Content-Length"), std::to_string(expected.size()));
  EXPECT_EQ(head.headers.get("Content-Type"), "text/html; charset=utf-8");
}

struct PageCase {
  const char* name;
  const char* method;
  std::vector<std::pair<std::string, std::string>> headers;
  int status;
  bool withBody;
};

TEST_F(StaticFiles, pageRouteServesIndexDatedNow) {
  const std::string page = fixtureFile("index.html");
  // The page route serves index.html for any method and path, with Last-Modified set to the given
  // time even on 304. An If-Modified-Since equal to that time answers 304, and one second earlier
  // answers 200. The range 0-8 sends 9 bytes.
  const std::vector<PageCase> cases{
      {"GET", "GET", {}, 200, true},
      {"POST is served like GET", "POST", {}, 200, true},
      {"DELETE is served like GET", "DELETE", {}, 200, true},
      {"HEAD has no body", "HEAD", {}, 200, false},
      {"asked again within the same second", "GET", {{"If-Modified-Since", util::formatHttpDate(kNow)}}, 304, false},
      {"asked again a second later", "GET", {{"If-Modified-Since", util::formatHttpDate(kNow - 1)}}, 200, true},
      {"range", "GET", {{"Range", "bytes=0-8"}}, 206, true},
  };
  for (const auto& c : cases) {
    auto resp = net::servePage(makeRequest(c.method, "/orders/today", "", c.headers), fixtureUi(), kNow);
    EXPECT_EQ(resp.status, c.status) << c.name;
    EXPECT_EQ(resp.headers.get("Last-Modified"), util::formatHttpDate(kNow)) << c.name;
    if (c.status == 304) continue;
    EXPECT_EQ(resp.headers.get("Content-Type"), "text/html; charset=utf-8") << c.name;
    const std::string sent = c.status == 206 ? page.substr(0, 9) : page;
    EXPECT_EQ(resp.body, c.withBody ? sent : "") << c.name;
    // Content-Length counts the bytes that would be sent, HEAD included.
    EXPECT_EQ(resp.headers.get("Content-Length"), std::to_string(sent.size())) << c.name;
  }
}

TEST_F(StaticFiles, pageRouteWithoutIndexIsNotFound) {
  // Only a top-level index.html serves the page; sub/index.html is not used.
  const embed::EmbeddedFs tree(std::vector<embed::EmbeddedFile>{{"app.js", "x"}, {"sub/index.html", "y"}});
  auto resp = net::servePage(makeRequest("GET", "/"), tree, kNow);
  EXPECT_EQ(resp.status, 404);
  // This wording differs from the file route's "404 page not found".
  EXPECT_EQ(resp.body, "File not found\n");
  EXPECT_EQ(resp.headers.get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_FALSE(resp.headers.has("Last-Modified"));
}

}  // namespace
