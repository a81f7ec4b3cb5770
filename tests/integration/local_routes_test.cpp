// The local server over real sockets: route table, answers byte for byte, gates, state file.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "log/logger.h"
#include "net/http_server.h"
#include "support/local_server.h"
#include "support/raw_http.h"
#include "support/served_router.h"

using testing_support::LocalServer;
using testing_support::RawAnswer;
using testing_support::RawClient;

namespace {

// Fixture for tests that talk to a LocalServer over real sockets. Each test gets its own temporary
// directory, named from the process id and the test name, so parallel runs never share a state
// file.
class LocalRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("local-routes-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The directory must exist before the server is built, because the server is given a state
    // file inside it.
    std::filesystem::create_directories(dir_);
    // Nothing listens here: forwarded requests fail fast.
    server_ = std::make_unique<LocalServer>("http://127.0.0.1:9", stateFile());
  }
  void TearDown() override {
    // The server is destroyed first, so nothing writes the state file while its directory is being
    // removed.
    server_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::string stateFile() const { return (dir_ / "workstation_erp_state.json").string(); }

  // Sends one request on a fresh connection. A failed exchange counts as a test failure that names
  // the method and target. An empty RawAnswer is returned in that case, so later checks see empty
  // fields instead of dereferencing an empty optional.
  RawAnswer get(const std::string& method, const std::string& target, std::vector<std::string> headers = {},
                const std::string& body = "") {
    auto a = testing_support::request(server_->port(), method, target, headers, body);
    EXPECT_TRUE(a) << method << " " << target;
    return a.value_or(RawAnswer{});
  }

  std::filesystem::path dir_;
  std::unique_ptr<LocalServer> server_;
};

}  // namespace

// The version route is checked byte for byte, including the trailing newline of its JSON. Its CORS
// headers echo the caller's own origin.
TEST_F(LocalRoutes, versionAnswerBytes) {
  const std::string own = "http://" + server_->host();
  auto a = get("GET", "/api/local/version", {"Origin: " + own});
  EXPECT_EQ(a.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(a.body, "{\"hostname\":\"test-host\",\"os\":\"windows/amd64\",\"version\":\"2.2.0\"}\n");
  EXPECT_EQ(a.headers.get("Content-Type"), "application/json");
  // Content-Length must equal the number of body bytes actually received.
  EXPECT_EQ(a.headers.get("Content-Length"), std::to_string(a.body.size()));
  for (const char* h : {"Access-Control-Allow-Origin", "Access-Control-Allow-Methods", "Access-Control-Allow-Headers",
                        "Access-Control-Allow-Private-Network"}) {
    EXPECT_TRUE(a.headers.has(h)) << h;
  }
  EXPECT_EQ(a.headers.get("Access-Control-Allow-Origin"), own);
  EXPECT_TRUE(a.headers.has("Date"));

  // A preflight to the same route gets 200 with an empty body and no Content-Type. It still names
  // the own origin as allowed.
  auto options = get("OPTIONS", "/api/local/version", {"Origin: " + own});
  EXPECT_EQ(options.status, 200);
  EXPECT_EQ(options.body, "");
  EXPECT_FALSE(options.headers.has("Content-Type"));
  EXPECT_EQ(options.headers.get("Access-Control-Allow-Origin"), own);

  // A program asks without an Origin: the same answer, with no caller to name.
  auto plain = get("GET", "/api/local/version");
  EXPECT_EQ(plain.body, a.body);
  EXPECT_FALSE(plain.headers.has("Access-Control-Allow-Origin"));
}

// Walks the route table. Any path that is not a file or an API route gets the page HTML, whatever
// the method. "/ui" and "/api" are redirected to their trailing-slash form, keeping the query. Dot
// segments and doubled slashes are cleaned up with a 301. A percent-escaped letter is decoded
// before matching. Paths that are not local routes are forwarded upstream, where nothing listens,
// so they end as 502.
TEST_F(LocalRoutes, pathsReachTheirRoutes) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* location;
    const char* type;
  };
  const std::vector<Case> cases{
      {"GET", "/", 200, "", "text/html; charset=utf-8"},
      {"GET", "/index.html", 200, "", "text/html; charset=utf-8"},
      {"GET", "/orders/today", 200, "", "text/html; charset=utf-8"},
      {"POST", "/anything", 200, "", "text/html; charset=utf-8"},
      {"GET", "/ui", 301, "/ui/", "text/html; charset=utf-8"},
      {"GET", "/ui?x=1", 301, "/ui/?x=1", "text/html; charset=utf-8"},
      {"GET", "/api", 301, "/api/", "text/html; charset=utf-8"},
      {"GET", "/ui/", 200, "", "text/html; charset=utf-8"},
      {"GET", "/ui/index.html", 301, "./", ""},
      {"GET", "/ui/app.js", 200, "", "text/javascript; charset=utf-8"},
      {"GET", "/ui/app.css", 200, "", "text/css; charset=utf-8"},
      {"GET", "/ui/icon.png", 200, "", "image/png"},
      {"GET", "/ui/missing.js", 404, "", "text/plain; charset=utf-8"},
      {"GET", "/ui/../api/local/version?q=1", 301, "/api/local/version?q=1", "text/html; charset=utf-8"},
      {"GET", "/a/b/../../ui/app.js", 301, "/ui/app.js", "text/html; charset=utf-8"},
      {"POST", "/api//local/version", 301, "/api/local/version", ""},
      {"GET", "/api/local/%76ersion", 200, "", "application/json"},
      // Not local routes: forwarded, and nothing listens upstream.
      {"GET", "/api/local/version/", 502, "", ""},
      {"GET", "/api/local/nothing-here", 502, "", ""},
  };
  // An absent Location or Content-Type header comes back as "", so an empty expectation in the
  // table means the header must be missing.
  for (const auto& c : cases) {
    auto a = get(c.method, c.target);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(a.headers.get("Location"), c.location) << c.target;
    EXPECT_EQ(a.headers.get("Content-Type"), c.type) << c.target;
  }
  EXPECT_EQ(get("GET", "/ui/missing.js").body, "404 page not found\n");
  // The root and "/ui/" serve the same page bytes.
  EXPECT_EQ(get("GET", "/").body, get("GET", "/ui/").body);
}

TEST_F(LocalRoutes, pageHonoursHeadRangeAndConditionals) {
  auto full = get("GET", "/");
  ASSERT_EQ(full.status, 200);
  // Kept so it can be replayed later as a conditional date against a static file.
  const auto lastModified = full.headers.get("Last-Modified");
  EXPECT_FALSE(lastModified.empty());

  // A HEAD request gets no body, but its Content-Length still equals the size of a full GET body.
  auto head = testing_support::request(server_->port(), "HEAD", "/");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->headers.get("Content-Length"), std::to_string(full.body.size()));

  // The range is inclusive, so bytes 0 to 4 are five bytes, and the answer is 206.
  auto range = get("GET", "/", {"Range: bytes=0-4"});
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, full.body.substr(0, 5));

  // The page is dated "now": an old date is always older, so it is sent again.
  auto old = get("GET", "/", {"If-Modified-Since: Mon, 01 Jan 2001 00:00:00 GMT"});
  EXPECT_EQ(old.status, 200);
  // Static files carry no Last-Modified. Sending the page's date as a condition therefore still
  // yields a full 200, not a 304.
  auto staticCond = get("GET", "/ui/app.js", {"If-Modified-Since: " + lastModified});
  EXPECT_EQ(staticCond.status, 200);
  EXPECT_FALSE(staticCond.headers.has("Last-Modified"));
}

// The state route reads "{}" before anything is saved. After a save it returns the stored body
// unchanged, including non-ASCII UTF-8.
TEST_F(LocalRoutes, stateFileRouteOverTheWire) {
  auto first = get("GET", "/api/local/erp-state");
  EXPECT_EQ(first.body, "{}");
  auto save = get("POST", "/api/local/erp-state", {"Content-Type: application/json"}, "{\"k\":\"값\"}");
  EXPECT_EQ(save.status, 200);
  EXPECT_EQ(save.body, "{\"success\":true}");
  // "{\"success\":true}" is 16 bytes, with no trailing newline.
  EXPECT_EQ(save.headers.get("Content-Length"), "16");
  auto back = get("GET", "/api/local/erp-state");
  EXPECT_EQ(back.body, "{\"k\":\"값\"}");
  EXPECT_EQ(back.headers.get("Content-Type"), "application/json");
  // Here OPTIONS is answered like a read, with the stored body. No Origin was sent, so no
  // allow-origin header comes back.
  auto options = get("OPTIONS", "/api/local/erp-state");
  EXPECT_EQ(options.body, "{\"k\":\"값\"}");
  EXPECT_FALSE(options.headers.has("Access-Control-Allow-Origin"));
}

// Two saves of 3 << 20 = 3,145,728 bytes each race on the same file. The stored result must be one
// body whole, never a mix of both.
TEST_F(LocalRoutes, twoSavesAtOnceLeaveOneWholeBody) {
  const std::string a(3 << 20, 'a');
  const std::string b(3 << 20, 'b');
  std::thread ta([&] { get("POST", "/api/local/erp-state", {}, a); });
  std::thread tb([&] { get("POST", "/api/local/erp-state", {}, b); });
  ta.join();
  tb.join();
  auto stored = get("GET", "/api/local/erp-state").body;
  // Only the size is printed on failure, not megabytes of body.
  EXPECT_TRUE(stored == a || stored == b) << "stored " << stored.size() << " bytes";
}

// A known body is saved first. Every refused request must leave it unchanged.
TEST_F(LocalRoutes, foreignCallersAreRefusedAndNothingChanges) {
  get("POST", "/api/local/erp-state", {}, "{\"v\":1}");
  struct Case {
    const char* name;
    std::string host;
    std::vector<std::string> headers;
    int status;
  };
  const std::string local = server_->host();
  // A Host that is not the server's own gets 421. A foreign Origin, a "null" Origin or a
  // cross-site fetch gets 403. Every refusal is plain text.
  const std::vector<Case> cases{
      {"rebound DNS name", "evil.example:" + std::to_string(server_->port()), {}, 421},
      {"localhost lookalike", "localhost.evil.example:" + std::to_string(server_->port()), {}, 421},
      {"any address", "0.0.0.0:" + std::to_string(server_->port()), {}, 421},
      {"cross-site form post", local, {"Origin: https://evil.example"}, 403},
      {"cross-site fetch", local, {"Sec-Fetch-Site: cross-site"}, 403},
      {"opaque origin", local, {"Origin: null"}, 403},
  };
  for (const auto& c : cases) {
    auto a = testing_support::request(server_->port(), "POST", "/api/local/erp-state", c.headers, "{\"v\":2}", c.host);
    ASSERT_TRUE(a) << c.name;
    EXPECT_EQ(a->status, c.status) << c.name;
    EXPECT_EQ(a->headers.get("Content-Type"), "text/plain; charset=utf-8") << c.name;
  }
  EXPECT_EQ(get("GET", "/api/local/erp-state").body, "{\"v\":1}");

  // No Host at all (HTTP/1.0) and two Host headers.
  for (const std::string& raw : {std::string("GET /api/local/version HTTP/1.0\r\n\r\n"),
                                "GET /api/local/version HTTP/1.1\r\nHost: " + local + "\r\nHost: " + local + "\r\n\r\n"}) {
    // Raw bytes are sent here so the request can carry no Host header or two of them. Both must be
    // refused with 421.
    RawClient c(server_->port());
    c.send(raw);
    auto a = c.read();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 421) << raw;
  }
}

// The request carries both Content-Length and Transfer-Encoding. It must be refused and the
// connection closed. The state file stays at "{}", so the chunked empty body was never saved.
TEST_F(LocalRoutes, ambiguousFramingIsRefusedAndClosed) {
  RawClient c(server_->port());
  c.send("POST /api/local/erp-state HTTP/1.1\r\nHost: " + server_->host() +
         "\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
  auto a = c.read();
  // The server may close before its 400 arrives, so the status is checked only when an answer was
  // read.
  if (a) {
    EXPECT_EQ(a->status, 400);
  }
  EXPECT_TRUE(c.closedByPeer());
  EXPECT_EQ(get("GET", "/api/local/erp-state").body, "{}");
}

// Three requests arrive in one send. The server must stop reading the POST body after its 3 bytes
// so the next request parses. The answers come back in order, and the second read sees "xyz", so
// the save finished before that read.
TEST_F(LocalRoutes, keepAliveServesSeveralRequestsOnOneConnection) {
  RawClient c(server_->port());
  const std::string host = "Host: " + server_->host() + "\r\n";
  // Pipelined: a save with a body, then two reads.
  c.send("POST /api/local/erp-state HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nxyz" +
         "GET /api/local/erp-state HTTP/1.1\r\n" + host + "\r\n" + "GET /api/local/version HTTP/1.1\r\n" + host +
         "\r\n");
  auto a1 = c.read();
  auto a2 = c.read();
  auto a3 = c.read();
  ASSERT_TRUE(a1 && a2 && a3);
  EXPECT_EQ(a1->body, "{\"success\":true}");
  EXPECT_EQ(a2->body, "xyz");
  EXPECT_EQ(a3->status, 200);
}

// The body is held back until the server sends the interim 100. read(true) is the variant that
// returns that interim answer.
TEST_F(LocalRoutes, expectContinueGetsTheGoAhead) {
  RawClient c(server_->port());
  c.send("POST /api/local/erp-state HTTP/1.1\r\nHost: " + server_->host() +
         "\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
  auto interim = c.read(true);
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->status, 100);
  c.send("{}");
  auto a = c.read();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->body, "{\"success\":true}");
}

// A handler that throws ends only its own exchange. That connection gets no answer within 3000 ms,
// the server keeps serving other routes, and the log records the fault with the client's address
// and the exception text.
TEST(HttpServer, faultInHandlerEndsOnlyThatRequest) {
  const auto logPath = std::filesystem::temp_directory_path() / ("panic-" + std::to_string(::getpid()) + ".log");
  ASSERT_TRUE(logging::Logger::global().openFile(logPath.string()));

  net::Router router;
  router.handle("/boom", [](net::Exchange&) -> void { throw std::runtime_error("handler fault"); });
  router.handle("/ok", [](net::Exchange& ex) { ex.respond(net::Response{200, {}, "fine"}); });
  testing_support::ServedRouter served;
  const auto port = served.port();
  served.serve(router, served.plainGates());

  RawClient c(port);
  c.send("GET /boom HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  EXPECT_FALSE(c.read(false, 3000));
  auto ok = testing_support::request(port, "GET", "/ok");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->body, "fine");

  // The server is stopped and the log closed before the file is read, so every line it will write
  // is already there.
  served.stop();
  logging::Logger::global().closeFile();
  std::ifstream in(logPath);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();  // Windows cannot remove a file that is still open
  std::filesystem::remove(logPath);
  // The panic line includes the client's address, and the exception message follows a colon at the
  // end of the line.
  EXPECT_NE(log.find(" http: panic serving 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find(": handler fault\n"), std::string::npos) << log;
}
