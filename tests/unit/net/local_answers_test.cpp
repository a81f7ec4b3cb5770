/*
 * Checks the fixed answers a local request handler builds without running a route: the CORS
 * headers for calls that may come from the cloud page, the plain-text error writer, and the 301
 * redirect. Each test builds a bare Request and Response, calls one net function, and reads back
 * the status, headers and body. The CORS test runs every method against an allowed and a refused
 * bridge origin. It also pre-sets grant headers to show the function replaces or removes them
 * rather than adding to them.
 */
#include "net/local_answers.h"

#include <gtest/gtest.h>

TEST(LocalAnswers, corsNamesOnlyTheCallerTheGatesAllowedAndAnswersOptionsAlone) {
  for (const char* allowed : {"https://erp.example.com", ""}) {
    for (const char* method : {"OPTIONS", "GET", "POST", "options"}) {
      // The label names the method and the caller so a failing expectation shows which combination
      // broke; an empty bridgeOrigin stands for a caller the gates refused.
      const std::string row = std::string(method) + " from " + (*allowed ? allowed : "a caller not allowed");
      net::Request req;
      req.method = method;
      req.bridgeOrigin = allowed;
      net::Response resp;
      // Granting headers are set before the call so the expectations below can show they are
      // replaced for an allowed caller and removed for a refused one.
      resp.headers.set("Access-Control-Allow-Origin", "https://earlier.example");
      resp.headers.set("Access-Control-Allow-Private-Network", "true");
      const bool done = net::setLocalBridgeCORS(resp, req);
      // The return value is true only for the exact text "OPTIONS", so the lowercase "options" is
      // answered like GET or POST and falls through to a handler.
      EXPECT_EQ(done, std::string(method) == "OPTIONS") << row;
      // Vary: Origin is set for allowed and refused callers alike, because the answer depends on
      // the Origin header either way.
      EXPECT_EQ(resp.headers.get("Vary"), "Origin") << row;
      if (*allowed) {
        EXPECT_EQ(resp.headers.values("Access-Control-Allow-Origin"), std::vector<std::string>{allowed}) << row;
        EXPECT_EQ(resp.headers.get("Access-Control-Allow-Methods"), "GET, POST, OPTIONS") << row;
        EXPECT_EQ(resp.headers.get("Access-Control-Allow-Headers"), "Content-Type, Authorization, X-Orbex-Mode") << row;
        EXPECT_EQ(resp.headers.values("Access-Control-Allow-Private-Network"), std::vector<std::string>{"true"}) << row;
      } else {
        // Whatever was set before, a caller the gates did not allow is granted nothing.
        for (const char* h : {"Access-Control-Allow-Origin", "Access-Control-Allow-Methods",
                              "Access-Control-Allow-Headers", "Access-Control-Allow-Private-Network"}) {
          EXPECT_FALSE(resp.headers.has(h)) << row << ": " << h;
        }
      }
      // Status stays 200 and the body stays empty for every method, so an OPTIONS preflight is
      // answered by headers alone.
      EXPECT_EQ(resp.status, 200) << row;
      EXPECT_TRUE(resp.body.empty()) << row;
    }
  }
}

TEST(LocalAnswers, errorWriterReplacesJsonTypeAndEndsWithLineEnd) {
  net::Response resp;
  // A JSON type is set first so the next call has a Content-Type to replace.
  net::setJsonBody(resp, "{}");
  net::writeError(resp, 400, "{\"error\":\"invalid request\"}");
  EXPECT_EQ(resp.status, 400);
  // Only one Content-Type remains, the plain-text one, even though the body text is JSON.
  EXPECT_EQ(resp.headers.values("Content-Type"), std::vector<std::string>{"text/plain; charset=utf-8"});
  EXPECT_EQ(resp.headers.get("X-Content-Type-Options"), "nosniff");
  // The writer appends one "\n" to the text it is given.
  EXPECT_EQ(resp.body, "{\"error\":\"invalid request\"}\n");
}

TEST(LocalAnswers, redirectCarriesShortBodyOnlyForGet) {
  struct Case {
    const char* method;
    const char* type;
    const char* body;
  };
  // For "/ui/?a=1&b=2", GET gets a short HTML link with & written as &amp;, HEAD keeps the HTML
  // type but no body, and POST gets neither. Location carries the target unescaped in every case.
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
