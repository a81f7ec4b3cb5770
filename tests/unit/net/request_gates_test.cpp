/*
 * Checks the gates each request passes before routing, through checkRequest with the product's
 * local configuration. The Host header must name the loopback server on its port, or the request
 * gets 421. Routes that change state accept only callers the route allows, judged from Origin and
 * Sec-Fetch-Site, or the request gets 403. A request with both Content-Length and
 * Transfer-Encoding is refused with 400 and its connection closed. originOfUrl and classifyCaller
 * are tested directly, covering how the cloud origin is normalised and matched.
 */
#include "net/request_gates.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "host/routes.h"

namespace {

// rawPath is set to the same text as path, and headers are added in order, so a test can send the
// same name twice.
net::Request make(const char* method, const char* path, std::vector<net::Header> headers) {
  net::Request r;
  r.method = method;
  r.path = path;
  r.rawPath = path;
  for (auto& h : headers) r.headers.add(h.name, h.value);
  return r;
}

int statusOf(const net::Request& r) {
  auto refusal = net::checkRequest(r, host::localGateConfig(18583, "https://erp.example.com"));
  return refusal ? refusal->status : 0;
}

}  // namespace

TEST(RequestGates, hostMustNameThisServer) {
  struct Case {
    const char* name;
    std::vector<net::Header> headers;
    int status;
  };
  const std::vector<Case> cases{
      {"loopback address", {{"Host", "127.0.0.1:18583"}}, 0},
      {"localhost", {{"Host", "localhost:18583"}}, 0},
      {"letter case", {{"Host", "LocalHost:18583"}}, 0},
      {"rebound name", {{"Host", "evil.example:18583"}}, 421},
      {"suffix trick", {{"Host", "localhost.evil.example:18583"}}, 421},
      {"prefix trick", {{"Host", "127.0.0.1.evil:18583"}}, 421},
      {"any address", {{"Host", "0.0.0.0:18583"}}, 421},
      {"no port", {{"Host", "127.0.0.1"}}, 421},
      {"other port", {{"Host", "127.0.0.1:18584"}}, 421},
      {"empty", {{"Host", ""}}, 421},
      {"missing", {}, 421},
      {"two hosts", {{"Host", "127.0.0.1:18583"}, {"Host", "evil.example:18583"}}, 421},
  };
  for (const auto& c : cases) EXPECT_EQ(statusOf(make("GET", "/api/local/version", c.headers)), c.status) << c.name;
}

TEST(RequestGates, routesThatActTakeOnlyTheCallersTheyAllow) {
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::vector<net::Header> extra;
    int status;
  };
  const std::vector<Case> cases{
      {"state save from the page", "POST", "/api/local/erp-state",
       {{"Origin", "http://127.0.0.1:18583"}, {"Sec-Fetch-Site", "same-origin"}}, 0},
      {"state save from localhost page", "POST", "/api/local/erp-state", {{"Origin", "http://localhost:18583"}}, 0},
      {"state save from a local program", "POST", "/api/local/erp-state", {}, 0},
      {"state save from another site", "POST", "/api/local/erp-state", {{"Origin", "https://evil.example"}}, 403},
      {"state save from an opaque origin", "POST", "/api/local/erp-state", {{"Origin", "null"}}, 403},
      {"state save cross-site fetch", "POST", "/api/local/erp-state", {{"Sec-Fetch-Site", "cross-site"}}, 403},
      {"state save same-site fetch", "POST", "/api/local/erp-state", {{"Sec-Fetch-Site", "same-site"}}, 403},
      {"state save from other port", "POST", "/api/local/erp-state", {{"Origin", "http://127.0.0.1:8080"}}, 403},
      {"state read from another site", "GET", "/api/local/erp-state", {{"Origin", "https://evil.example"}}, 0},
      {"mode from another site by GET", "GET", "/api/local/worker/mode", {{"Origin", "https://evil.example"}}, 403},
      {"update from another site", "POST", "/api/local/updater/apply", {{"Sec-Fetch-Site", "cross-site"}}, 403},
      {"update from the page", "POST", "/api/local/updater/apply", {{"Sec-Fetch-Site", "same-origin"}}, 0},
      {"bridge route from another site", "POST", "/api/local/worker/trigger", {{"Origin", "https://evil.example"}}, 403},
      {"bridge route by another site's image", "GET", "/api/local/worker/safe-pull", {{"Sec-Fetch-Site", "cross-site"}},
       403},
      {"bridge preflight from another site", "OPTIONS", "/api/local/worker/interval",
       {{"Origin", "https://evil.example"}}, 403},
      {"bridge route from the cloud's page", "POST", "/api/local/packing/agy-analyze",
       {{"Origin", "https://erp.example.com"}, {"Sec-Fetch-Site", "cross-site"}}, 0},
      {"bridge route from the cloud's page, letter case", "POST", "/api/local/worker/trigger",
       {{"Origin", "HTTPS://ERP.example.com"}}, 0},
      {"bridge route from a cloud look-alike", "POST", "/api/local/worker/trigger",
       {{"Origin", "https://erp.example.com.evil.example"}}, 403},
      {"bridge route from the cloud over http", "POST", "/api/local/worker/trigger",
       {{"Origin", "http://erp.example.com"}}, 403},
      {"bridge route from the localhost page, marked cross-site", "POST", "/api/local/worker/interval",
       {{"Origin", "http://localhost:18583"}, {"Sec-Fetch-Site", "cross-site"}}, 0},
      {"bridge route from a program", "POST", "/api/local/worker/trigger", {}, 0},
      {"mode from the cloud's page", "POST", "/api/local/worker/mode", {{"Origin", "https://erp.example.com"}}, 403},
      {"update from the cloud's page", "POST", "/api/local/updater/apply", {{"Origin", "https://erp.example.com"}}, 403},
      {"state save from the cloud's page", "POST", "/api/local/erp-state", {{"Origin", "https://erp.example.com"}}, 403},
      {"status read from another site", "GET", "/api/local/worker/status", {{"Origin", "https://evil.example"}}, 0},
  };
  for (const auto& c : cases) {
    auto headers = c.extra;
    // A valid Host is put first so that only the caller rules decide each case.
    headers.insert(headers.begin(), {"Host", "127.0.0.1:18583"});
    EXPECT_EQ(statusOf(make(c.method, c.path, headers)), c.status) << c.name;
  }
}

TEST(RequestGates, ambiguousFramingClosesTheConnection) {
  auto r = make("POST", "/api/v1/orders",
                {{"Host", "127.0.0.1:18583"}, {"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}});
  // Only a port is given here, so the cloud origin is whatever localGateConfig uses by default.
  auto refusal = net::checkRequest(r, host::localGateConfig(18583));
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->status, 400);
  // The connection is closed as well as refused, because with ambiguous framing the end of this
  // request's body, and so the start of the next request, cannot be known.
  EXPECT_TRUE(refusal->closeConnection);
}

TEST(RequestGates, hostCheckCanBeTurnedOffButFramingStays) {
  // requireLocalHost = false is meant for a server not bound to the local port: any Host, or none,
  // passes, but the framing check still returns 400.
  net::GateConfig open;
  open.requireLocalHost = false;
  struct Case {
    const char* name;
    std::vector<net::Header> headers;
    int status;
  };
  const std::vector<Case> cases{
      {"other port", {{"Host", "127.0.0.1:18600"}}, 0},
      {"rebound name", {{"Host", "evil.example:18583"}}, 0},
      {"missing", {}, 0},
      {"ambiguous framing", {{"Host", "127.0.0.1:18600"}, {"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}},
       400},
  };
  for (const auto& c : cases) {
    auto refusal = net::checkRequest(make("POST", "/api/v1/orders", c.headers), open);
    EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.name;
  }
  // The default keeps the local server's Host check.
  auto byDefault = net::checkRequest(make("GET", "/", {{"Host", "127.0.0.1:18600"}}), net::GateConfig{});
  ASSERT_TRUE(byDefault);
  EXPECT_EQ(byDefault->status, 421);
}

TEST(RequestGates, cloudOriginAsBrowsersWriteIt) {
  struct Case {
    const char* url;
    const char* origin;
  };
  // originOfUrl lowercases the scheme and host, drops the path and query, and drops :443 for https
  // and :80 for http while keeping other ports and bracketed IPv6 hosts. It returns "" for an
  // empty URL, another scheme, a missing host, user info, or text with no scheme.
  const std::vector<Case> cases{
      {"https://erp.example.com", "https://erp.example.com"},
      {"https://erp.example.com/", "https://erp.example.com"},
      {"HTTPS://ERP.Example.COM/app?x=1", "https://erp.example.com"},
      {"https://erp.example.com:443", "https://erp.example.com"},
      {"https://erp.example.com:8443", "https://erp.example.com:8443"},
      {"http://127.0.0.1:18600", "http://127.0.0.1:18600"},
      {"http://127.0.0.1:80/", "http://127.0.0.1"},
      {"http://[::1]:18600", "http://[::1]:18600"},
      {"", ""},
      {"ftp://erp.example.com", ""},
      {"https://", ""},
      {"https://user@erp.example.com", ""},
      {"erp.example.com", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(net::originOfUrl(c.url), c.origin) << c.url;

  // Without a cloud origin no caller counts as the cloud.
  auto config = host::localGateConfig(18583, "");
  // An empty cloud URL leaves no cloud origin, so "null" or an absent Origin cannot match it by
  // accident.
  EXPECT_TRUE(config.cloudOrigin.empty());
  auto r = make("POST", "/api/local/worker/trigger", {{"Host", "127.0.0.1:18583"}, {"Origin", "null"}});
  // With no cloud origin, a bridge call whose Origin is "null" is classed as Foreign.
  EXPECT_EQ(net::classifyCaller(r, config), net::Caller::Foreign);
}
