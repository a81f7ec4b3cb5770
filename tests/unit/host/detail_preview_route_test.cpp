// The detail-page preview: the form field read back exactly, and the answer's own policy.
#include "host/detail_preview_route.h"

#include <gtest/gtest.h>

#include "support/fake_exchange.h"

using testing_support::makeRequest;

// formField reads form encoding: %XX and "+" are decoded, and the first field of that exact name
// wins. A name with no "=" gives "". A bad escape, an empty body or no exact name match gives no
// value.
TEST(DetailPreview, formFieldDecodesTheNamedValue) {
  struct Case {
    const char* body;
    std::optional<std::string> html;
  };
  const std::vector<Case> cases{
      {"html=%3Cp+style%3D%22color%3Ared%22%3E%EC%83%81%EC%84%B8%3C%2Fp%3E", "<p style=\"color:red\">상세</p>"},
      {"other=1&html=a%2Bb+c&html=second", "a+b c"},
      {"html=", ""},
      {"html", ""},
      {"htmlx=1&xhtml=2", std::nullopt},
      {"", std::nullopt},
      {"html=%zz", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host::formField(c.body, "html"), c.html) << c.body;
}

TEST(DetailPreview, answersTheMarkupUnderItsOwnPolicy) {
  // The host is passed with its leading blank and is appended inside img-src after "data:"; with
  // an empty host, img-src still starts at the same offset.
  const std::string policy = host::detailPreviewPolicy(" http://127.0.0.1:18600");
  auto resp = host::handleDetailPreview(makeRequest("POST", "/api/local/detail-preview"),
                                        std::string("html=%3Cp%3E%EC%83%81%EC%84%B8%3C%2Fp%3E"), policy);
  EXPECT_EQ(resp.status, 200);
  EXPECT_EQ(resp.body, "<p>상세</p>");
  EXPECT_EQ(resp.headers.get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(resp.headers.get("Content-Security-Policy"), policy);
  EXPECT_TRUE(policy.starts_with("sandbox;")) << policy;  // no scripts, an origin of its own
  EXPECT_EQ(policy.find("script-src"), std::string::npos) << policy;
  // The build's image host is allowed as the page allows it (a development one is plain http).
  EXPECT_NE(policy.find("img-src https: data: http://127.0.0.1:18600;"), std::string::npos) << policy;
  EXPECT_EQ(host::detailPreviewPolicy("").find("img-src https: data:;"), policy.find("img-src"));
  EXPECT_NE(policy.find("style-src 'unsafe-inline'"), std::string::npos) << policy;
  EXPECT_EQ(resp.headers.get("X-Content-Type-Options"), "nosniff");

  struct Refusal {
    const char* method;
    std::optional<std::string> body;
    int status;
  };
  // A GET is refused with 405, an unreadable body with 413 and a form without an html field with
  // 400. Refusals are plain text and carry no Content-Security-Policy.
  for (const auto& r : {Refusal{"GET", std::nullopt, 405}, Refusal{"POST", std::nullopt, 413},
                        Refusal{"POST", std::string("text=x"), 400}}) {
    auto refused = host::handleDetailPreview(makeRequest(r.method, "/api/local/detail-preview"), r.body, policy);
    EXPECT_EQ(refused.status, r.status) << r.method;
    EXPECT_EQ(refused.headers.get("Content-Type"), "text/plain; charset=utf-8") << r.method;
    EXPECT_FALSE(refused.headers.has("Content-Security-Policy")) << r.method;
  }
}
