// The Content-Security-Policy that the page and its files carry, read off the real route table.
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "app/build_config.h"
#include "app/page_config.h"
#include "support/local_server.h"
#include "support/raw_http.h"

namespace {

// "a b; c d e" -> {a: "b", c: "d e"}
std::map<std::string, std::string> directives(const std::string& policy) {
  // Empty and all-blank parts are skipped, and a directive with no value maps to "". If a name
  // repeats, its last occurrence wins. Trailing spaces are not trimmed, so a value that ends with
  // a blank would compare unequal.
  std::map<std::string, std::string> out;
  std::stringstream in(policy);
  std::string part;
  while (std::getline(in, part, ';')) {
    const auto start = part.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    part = part.substr(start);
    const auto blank = part.find(' ');
    out[part.substr(0, blank)] = blank == std::string::npos ? "" : part.substr(blank + 1);
  }
  return out;
}

std::string withOrigin(std::string_view first, std::string_view url, std::string_view last = "") {
  std::string out(first);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  for (const std::string_view part : {url, last}) {
    if (part.empty()) continue;
    out += ' ';
    out += part;
  }
  return out;
}

}  // namespace

// Every kind of answer must carry the same policy: the page at any path, the sub-tree index, a
// script file and a 404. Only the cloud may be contacted, only the image host and data: URLs may
// supply images, and nothing may frame the page.
TEST(PagePolicy, pageAndFilesCarryTheSamePolicy) {
  const auto dir = std::filesystem::temp_directory_path() / ("page-policy-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Nothing listens at the upstream address, but no route in this test is forwarded.
  testing_support::LocalServer server("http://127.0.0.1:9", (dir / "state.json").string());

  struct Case {
    const char* name;
    const char* target;
    int status;
  };
  const Case cases[] = {
      {"page at the root", "/", 200},
      {"page at any other path", "/orders/today", 200},
      {"sub-tree index", "/ui/", 200},
      {"script file", "/ui/app.js", 200},
      {"missing file", "/ui/missing.js", 404},
  };
  for (const auto& c : cases) {
    auto a = testing_support::request(server.port(), "GET", c.target);
    ASSERT_TRUE(a) << c.name;
    EXPECT_EQ(a->status, c.status) << c.name;
    const std::string policy = a->headers.get("Content-Security-Policy");
    auto d = directives(policy);
    EXPECT_EQ(d["script-src"], "'self'") << c.name;
    EXPECT_EQ(d["default-src"], "'self'") << c.name;
    EXPECT_EQ(d["style-src"], "'self'") << c.name;
    EXPECT_EQ(d["font-src"], "'self'") << c.name;
    EXPECT_EQ(d["connect-src"], withOrigin("'self'", app::kCloudBaseUrl)) << c.name;
    EXPECT_EQ(d["img-src"], withOrigin("'self'", app::kImageHostBaseUrl, "data:")) << c.name;
    EXPECT_EQ(d["frame-ancestors"], "'none'") << c.name;
    EXPECT_EQ(d["object-src"], "'none'") << c.name;
    // Checking the substring "unsafe" rules out every unsafe-* keyword in any directive.
    EXPECT_EQ(policy.find("unsafe"), std::string::npos) << c.name << ": " << policy;
  }
  std::filesystem::remove_all(dir);
}
