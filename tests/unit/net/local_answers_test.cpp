#include "net/local_answers.h"

#include <gtest/gtest.h>

TEST(LocalAnswers, corsAnswersOptionsAlone) {
  for (const char* method : {"OPTIONS", "GET", "POST", "options"}) {
    net::Request req;
    req.method = method;
    net::Response resp;
    resp.headers.set("Access-Control-Allow-Origin", "https://earlier.example");
    const bool done = net::setLocalBridgeCORS(resp, req);
    EXPECT_EQ(done, std::string(method) == "OPTIONS") << method;
    EXPECT_EQ(resp.headers.values("Access-Control-Allow-Origin"), std::vector<std::string>{"*"}) << method;
    EXPECT_EQ(resp.headers.get("Access-Control-Allow-Methods"), "GET, POST, OPTIONS") << method;
    EXPECT_EQ(resp.headers.get("Access-Control-Allow-Headers"), "Content-Type, Authorization, X-Orbex-Mode") << method;
    EXPECT_EQ(resp.headers.get("Access-Control-Allow-Private-Network"), "true") << method;
    EXPECT_EQ(resp.status, 200) << method;
    EXPECT_TRUE(resp.body.empty()) << method;
  }
}

TEST(LocalAnswers, errorWriterReplacesJsonTypeAndEndsWithLineEnd) {
  net::Response resp;
  net::setJsonBody(resp, "{}");
  net::writeError(resp, 400, "{\"error\":\"invalid request\"}");
  EXPECT_EQ(resp.status, 400);
  EXPECT_EQ(resp.headers.values("Content-Type"), std::vector<std::string>{"text/plain; charset=utf-8"});
  EXPECT_EQ(resp.headers.get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(resp.body, "{\"error\":\"invalid request\"}\n");
}

TEST(LocalAnswers, redirectCarriesShortBodyOnlyForGet) {
  struct Case {
    const char* method;
    const char* type;
    const char* body;
  };
  for (const auto& c : {Case{"GET", "text/html; charset=utf-8", "<a href=\"/ui/?a=1&amp;b=2\">Moved Permanently</a>.\n\n"},
                        Case{"HEAD", "text/html; charset=utf-8", ""}, Case{"POST", "", ""}}) {
    net::Request req;
    req.method = c.method;
    auto resp = net::redirectResponse(req, "/ui/?a=1&b=2");
    EXPECT_EQ(resp.status, 301) << c.method;
    EXPECT_EQ(resp.headers.get("Location"), "/ui/?a=1&b=2") << c.method;
    EXPECT_EQ(resp.headers.get("Content-Type"), c.type) << c.method;
    EXPECT_EQ(resp.body, c.body) << c.method;
  }
}
