// The cloud API proxy over real sockets: the local server in process, a scripted upstream behind it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include "net/client/curl_api.h"
#endif
#include "log/logger.h"
#include "support/fake_upstream.h"
#include "support/local_server.h"
#include "support/raw_http.h"
#include "util/strings.h"

namespace {

using testing_support::FakeUpstream;
using testing_support::Framing;
using testing_support::LocalServer;
using testing_support::RawAnswer;
using testing_support::RawClient;
using testing_support::UpstreamAnswer;
using testing_support::UpstreamRequest;
using namespace std::chrono_literals;

// Builds a unique path in the system temp directory without creating anything there. The process
// id keeps parallel test processes apart, and the counter keeps calls within one process apart.
// For example, with pid 4242 the first two calls give "proxy-log-4242-0" and then
// "proxy-log-4242-1".
std::filesystem::path tempPath(const std::string& stem) {
  // One counter is shared by every stem. It is atomic, so calls from different threads never get
  // the same number.
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

// Sends the debug log to a file of its own for the life of the object.
class LogCapture {
 public:
  // Points the process-wide logger at a fresh file. A failed open is only recorded as a test
  // failure, and the test goes on running.
  LogCapture() : path_(tempPath("proxy-log")) { EXPECT_TRUE(logging::Logger::global().openFile(path_.string())); }
  ~LogCapture() {
    // The logger is closed before its file is removed, so nothing writes to a path that no longer
    // exists.
    logging::Logger::global().closeFile();
    std::filesystem::remove(path_);
  }
  // Reopens the file on every call and rereads it from the start, so lines written since the last
  // call are counted. A missing file yields 0.
  [[nodiscard]] int countLinesWith(const std::string& text) const {
    std::ifstream in(path_);
    int n = 0;
    // Counts lines that contain the text, not occurrences: a line holding it twice still adds 1,
    // since the bool converts to 0 or 1.
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
  }
  // Lines are written when a failed transfer has unwound, a moment after the client sees it.
  bool waitForLinesWith(const std::string& text, int n) const {
    // Polls every 10 ms for at most 3 seconds. It succeeds as soon as at least n lines match, so
    // more than n also passes; callers that need an exact count check again afterwards.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (countLinesWith(text) < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

 private:
  std::filesystem::path path_;
};

// The text that marks a failed forwarding in the log. Tests count the lines that contain it,
// anywhere in the line.
constexpr const char* kProxyError = "http: proxy error: ";

// Exact request bytes with the local Host; a body gets its Content-Length unless `extraLines` frame it.
std::string requestBytes(const std::string& method, const std::string& target, const std::string& host,
                         const std::vector<std::string>& extraLines = {}, const std::string& body = {}) {
  // The request line and the Host header always come first, with the host the caller names rather
  // than the upstream's.
  std::string out = method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  // Set when the caller's own lines already frame the body, so that no second length is added.
  bool framed = false;
  for (const auto& line : extraLines) {
    out += line + "\r\n";
    // Matches header names case-insensitively by lowering the whole line first. For example,
    // "Transfer-Encoding: chunked" counts as framing, and the chunk-coded body then goes out
    // exactly as given.
    framed = framed || util::startsWith(util::toLower(line), "content-length:") ||
             util::startsWith(util::toLower(line), "transfer-encoding:");
  }
  // An empty body gets no length line at all. A case that wants "Content-Length: 0" must pass that
  // line itself.
  if (!framed && !body.empty()) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // The blank line ends the head. The body follows raw, with no encoding applied.
  return out + "\r\n" + body;
}

// Reads from the client's connection until `needle` has arrived; false when it does not come in time.
bool readUntil(RawClient& client, const std::string& needle, int timeoutMs = 3000) {
  // One deadline for the whole wait. Each pass computes the time left from it, so many small reads
  // never stretch the wait past timeoutMs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Searches what is already buffered before reading. Bytes from an earlier read that already
  // contain the needle return true at once.
  while (client.buffered().find(needle) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Gives up when the time is spent or when nothing becomes readable within the time left.
    if (left.count() <= 0 || !client.socket().waitReadable(static_cast<int>(left.count()))) return false;
    char buf[16384];
    auto n = client.socket().readSome(buf, sizeof buf);
    // Zero or a negative count means the peer closed or the read failed, and either ends the wait
    // with false.
    if (n <= 0) return false;
    // Appends to the client's own buffer, so later readUntil calls search these bytes again.
    client.buffered().append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Joins values with " | ". It is used only to print received header lines in failure messages.
std::string joined(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += (out.empty() ? "" : " | ") + v;
  return out;
}

// Each test gets a new scripted upstream, a new state file and a local server that forwards to
// that upstream.
class ApiProxy : public ::testing::Test {
 protected:
  // The initializers run in declaration order: upstream_ first, so its base URL exists, then
  // stateFile_, then server_, which takes both.
  ApiProxy() : stateFile_(tempPath("proxy-state").string()), server_(upstream_.baseUrl(), stateFile_) {}
  ~ApiProxy() override { std::filesystem::remove(stateFile_); }

  // Sends one request to the local server, using the helper's own framing, and returns the parsed
  // answer or nothing.
  std::optional<RawAnswer> send(const std::string& method, const std::string& target,
                                const std::vector<std::string>& headerLines = {}, const std::string& body = {}) {
    return testing_support::request(server_.port(), method, target, headerLines, body);
  }

  // The latest request the upstream received (after waiting for the `n`th one).
  UpstreamRequest received(std::size_t n = 1) {
    // Waits until at least n requests have arrived. A time-out is recorded but not fatal, so the
    // test continues with whatever came.
    EXPECT_TRUE(upstream_.waitForRequests(n)) << "the upstream got no request";
    auto all = upstream_.requests();
    // Returns the last request received, which is the nth only if no more arrived. An empty list
    // yields a default request, so the comparisons that follow fail instead of reading out of
    // range.
    return all.empty() ? UpstreamRequest{} : all.back();
  }

  FakeUpstream upstream_;  // declared first: the local server, which calls it, goes first
  // Must stay declared before server_, whose constructor reads it.
  std::string stateFile_;
  LocalServer server_;
};

// ---- the request on its way out ----------------------------------------------------------------

TEST_F(ApiProxy, forwardsMethodRawPathAndQueryUnchanged) {
  // One forwarded request per case. The target must reach the upstream exactly as written, with no
  // percent-decoding or path normalising.
  struct Case {
    const char* name;
    const char* method;
    const char* target;
  };
  // The targets mix encoded slashes, encoded reserved characters, repeated and empty query keys,
  // and a trailing slash. Local paths and OPTIONS are included to show they are proxied rather
  // than answered by the local server.
  const std::vector<Case> cases = {
      {"query with percent-encoded UTF-8", "GET", "/api/v1/orders?status=NEW&x=%ED%95%9C"},
      {"encoded slash inside a segment", "GET", "/api/v1/a%2Fb"},
      {"encoded reserved characters and repeated keys", "GET", "/api/v1/items/%20x%3Fy?q=a%26b&q=c&empty="},
      {"version path with a slash at its end", "GET", "/api/local/version/"},
      {"local path that no route names", "GET", "/api/local/unknown"},
      {"DELETE", "DELETE", "/api/v1/orders/17"},
      {"PATCH without a body", "PATCH", "/api/v1/orders/17?dry_run=1"},
      {"OPTIONS is forwarded, not answered locally", "OPTIONS", "/api/v1/orders"},
  };
  // Each case adds exactly one upstream request, so received(++n) waits for the request that this
  // case caused.
  std::size_t n = 0;
  for (const auto& c : cases) {
    auto answer = send(c.method, c.target);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, 200) << c.name;
    EXPECT_EQ(answer->body, "ok") << c.name;
    // The expected request line is rebuilt from the case's method and target, so any rewriting
    // shows up as a mismatch.
    EXPECT_EQ(received(++n).requestLine, std::string(c.method) + " " + c.target + " HTTP/1.1") << c.name;
  }
}

// Sends each case's header lines to the local server, then checks what the upstream received: the
// values that must arrive exactly once, and the names that must be gone.
TEST_F(ApiProxy, rewritesHostAndForwardedForAndKeepsEndToEndHeaders) {
  struct Case {
    const char* name;
    std::vector<std::string> sent;
    std::vector<std::pair<std::string, std::string>> arrive;  // each exactly once, with this value
    std::vector<std::string> absent;
  };
  // Host must arrive as the upstream's host and port, not the local server's.
  const std::string upstreamHost = upstream_.hostPort();
  const std::vector<Case> cases = {
      {"page headers pass unchanged, the client library adds none",
       {"Authorization: Bearer eyJhbGciOi.J9.sig-_", "X-Orbex-Mode: PROD", "Cookie: sid=abc; theme=dark",
        "Accept-Language: ko-KR,ko;q=0.9"},
       {{"Host", upstreamHost},
        {"X-Forwarded-For", "127.0.0.1"},
        {"Authorization", "Bearer eyJhbGciOi.J9.sig-_"},
        {"X-Orbex-Mode", "PROD"},
        {"Cookie", "sid=abc; theme=dark"},
        {"Accept-Language", "ko-KR,ko;q=0.9"}},
       {"User-Agent", "Accept", "Content-Type", "Expect", "Content-Length", "Transfer-Encoding"}},
      {"a User-Agent that was sent is kept",
       {"User-Agent: Mozilla/5.0 Edg/120.0"},
       {{"User-Agent", "Mozilla/5.0 Edg/120.0"}},
       {}},
      {"an empty header value survives", {"X-Request-Note:"}, {{"X-Request-Note", ""}}, {}},
      {"earlier forwarded-for values come first",
       {"X-Forwarded-For: 203.0.113.7"},
       {{"X-Forwarded-For", "203.0.113.7, 127.0.0.1"}},
       {}},
      {"forwarded-for on two lines",
       {"X-Forwarded-For: 203.0.113.7, 10.0.0.1", "X-Forwarded-For: 10.0.0.2"},
       {{"X-Forwarded-For", "203.0.113.7, 10.0.0.1, 10.0.0.2, 127.0.0.1"}},
       {}},
      {"hop-by-hop headers removed, Te keeps only trailers",
       {"Connection: keep-alive, X-Hop-Only", "X-Hop-Only: 1", "Keep-Alive: timeout=5", "Proxy-Connection: keep-alive",
        "Proxy-Authorization: Basic Zm9vOmJhcg==", "Te: trailers, deflate;q=0.5", "Trailer: X-Sum", "Upgrade: h2c",
        "X-End-To-End: kept"},
       {{"Te", "trailers"}, {"X-End-To-End", "kept"}},
       {"Connection", "X-Hop-Only", "Keep-Alive", "Proxy-Connection", "Proxy-Authorization", "Trailer", "Upgrade"}},
      {"Te without trailers is dropped", {"Te: gzip"}, {}, {"Te"}},
  };
  std::size_t n = 0;
  for (const auto& c : cases) {
    auto answer = send("GET", "/api/v1/orders", c.sent);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, 200) << c.name;
    const UpstreamRequest got = received(++n);
    for (const auto& [name, value] : c.arrive) {
      // Requiring a count of exactly 1 catches a header sent twice, such as a forwarded-for line
      // kept beside the merged one.
      EXPECT_EQ(got.headers.count(name), 1u) << c.name << ": " << name << " in " << joined(got.headerLines);
      EXPECT_EQ(got.headers.get(name), value) << c.name << ": " << name;
    }
    for (const auto& name : c.absent) {
      // Covers headers named by Connection as well as the fixed hop-by-hop names.
      EXPECT_FALSE(got.headers.has(name)) << c.name << ": " << name << " in " << joined(got.headerLines);
    }
  }
}

// Each case is written as exact bytes, so the page-side framing (length, zero length or chunked)
// is fully under the test's control.
TEST_F(ApiProxy, requestBodyArrivesByteForByte) {
  struct Case {
    const char* name;
    const char* method;
    std::vector<std::string> lines;
    std::string body;     // as the page sends it
    std::string arrives;  // as the upstream must get it
  };
  // UTF-8 text, escaped quotes and a CRLF inside the body. That CRLF must travel as body bytes,
  // not be read as framing.
  const std::string json = "{\"mall_order_id\":\"CP-1\",\"name\":\"한글 \\\"셔츠\\\"\",\"qty\":2}\r\n";
  // 2 MiB plus 17 bytes, which is 2,097,169 bytes, so the length is not a round number.
  const std::string large(2 * 1024 * 1024 + 17, 'x');
  // The chunked case carries chunks of 4 and 6 bytes. They must reach the upstream decoded as the
  // 10 bytes "Wikipedia ", framed by Content-Length 10.
  const std::vector<Case> cases = {
      {"JSON", "POST", {"Content-Type: application/json"}, json, json},
      {"large enough for a client library to ask for 100-continue", "PUT", {"Content-Type: application/json"}, large,
       large},
      {"declared length 0", "POST", {"Content-Length: 0"}, "", ""},
      {"chunked from the page", "POST", {"Content-Type: text/plain", "Transfer-Encoding: chunked"},
       "4\r\nWiki\r\n6\r\npedia \r\n0\r\n\r\n", "Wikipedia "},
  };
  std::size_t n = 0;
  for (const auto& c : cases) {
    // A raw client, so that the framing lines reach the server exactly as the case lists them.
    RawClient client(server_.port());
    ASSERT_TRUE(client.send(requestBytes(c.method, "/api/v1/orders", server_.host(), c.lines, c.body))) << c.name;
    auto answer = client.read();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, 200) << c.name;
    const UpstreamRequest got = received(++n);
    EXPECT_EQ(got.requestLine, std::string(c.method) + " /api/v1/orders HTTP/1.1") << c.name;
    // Compares with EXPECT_TRUE rather than EXPECT_EQ, so a mismatch on the 2 MiB body prints only
    // its size instead of both strings.
    EXPECT_TRUE(got.body == c.arrives) << c.name << ": " << got.body.size() << " bytes arrived";
    // The wire body must be as long as the decoded body. Chunk framing on the way out would make
    // the raw bytes longer.
    EXPECT_EQ(got.rawBody.size(), c.arrives.size()) << c.name << ": framed as " << joined(got.headerLines);
    // An empty body may go with "Content-Length: 0" or with no length at all.
    const std::string length = c.arrives.empty() && !got.headers.has("Content-Length") ? "" : std::to_string(c.arrives.size());
    // For example, the chunked case expects "10". The declared-zero case expects "0", or "" when
    // the proxy sent no length line.
    EXPECT_EQ(got.headers.get("Content-Length"), length) << c.name;
    EXPECT_FALSE(got.headers.has("Transfer-Encoding")) << c.name;
    // No Expect header, even for the 2 MiB upload.
    EXPECT_FALSE(got.headers.has("Expect")) << c.name;
    // Content-Type must be forwarded only when the page sent one. The declared-zero case sends
    // none, so none may be added.
    bool sentType = false;
    for (const auto& l : c.lines) sentType = sentType || util::startsWith(l, "Content-Type:");
    EXPECT_EQ(got.headers.has("Content-Type"), sentType) << c.name;
  }
}

// A page's write that meets a kept cloud connection the cloud has just closed is sent again over a
// fresh one, whole, instead of failing with 502.
TEST_F(ApiProxy, writeOnADeadKeptConnectionIsSentAgainWhole) {
  // dropKeptConnections makes the upstream close connections it would otherwise keep. The writes
  // after the first therefore meet a connection the upstream has already closed.
  UpstreamAnswer answer = UpstreamAnswer::fixed(200, {"Content-Type: application/json"}, "{}");
  answer.dropKeptConnections = true;
  upstream_.answerWith(answer);
  // Three writes: the first opens a connection, and the two later ones would reuse it if it were
  // still alive.
  const std::vector<std::string> bodies = {"{\"invoice\":\"1\"}", "{\"invoice\":\"2\"}", "{\"invoice\":\"3\"}"};
  std::size_t n = 0;
  for (const auto& body : bodies) {
    auto got = send("POST", "/api/v1/orders/invoice", {"Content-Type: application/json"}, body);
    ASSERT_TRUE(got) << body;
    EXPECT_EQ(got->status, 200) << body;
    // The retried write must arrive whole, with the same bytes as the first attempt would have
    // carried.
    EXPECT_EQ(received(++n).body, body);
  }
}

#ifndef _WIN32
// The HTTP library is unloaded when idle (its pooled handles go first) and loaded again by the next
// request, which then opens a fresh connection.
TEST_F(ApiProxy, keepsForwardingWhenTheHttpLibraryWasUnloadedInBetween) {
  // Each body is sent after the library was unloaded at the end of the previous pass.
  const std::vector<std::string> bodies = {"{\"n\":1}", "{\"n\":2}", "{\"n\":3}"};
  std::size_t n = 0;
  for (const auto& body : bodies) {
    auto got = send("POST", "/api/v1/orders", {"Content-Type: application/json"}, body);
    ASSERT_TRUE(got) << body;
    EXPECT_EQ(got->status, 200) << body;
    EXPECT_EQ(received(++n).body, body);
    // The forwarding ends (and lets go of the library) a moment after the answer is out.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!net::releaseCurlIfIdle() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // After releaseCurlIfIdle has succeeded the library must be gone, so the next pass has to load
    // it again before forwarding.
    EXPECT_FALSE(net::curlLoaded()) << body;
  }
}
#endif

// ---- the answer on its way back ----------------------------------------------------------------

TEST_F(ApiProxy, removesHopByHopHeadersFromTheAnswer) {
  // X-Hop-Back is an ordinary name, but the answer's Connection header lists it, so it must be
  // stripped together with the fixed hop-by-hop headers.
  upstream_.answerWith(UpstreamAnswer::fixed(
      200,
      {"Connection: X-Hop-Back", "X-Hop-Back: 1", "Keep-Alive: timeout=5, max=100", "Proxy-Authenticate: Basic realm=\"up\"",
       "Proxy-Connection: keep-alive", "Upgrade: h2c", "Te: trailers", "X-Kept: yes", "Set-Cookie: a=1", "Set-Cookie: b=2",
       "Content-Type: application/json"},
      "{}"));
  RawClient client(server_.port());
  ASSERT_TRUE(client.send(requestBytes("GET", "/api/v1/orders", server_.host())));  // keep-alive
  auto answer = client.read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "{}");
  // All seven names must be missing from the answer the page gets. The raw head is printed to show
  // where one survived.
  for (const char* name : {"Connection", "X-Hop-Back", "Keep-Alive", "Proxy-Authenticate", "Proxy-Connection", "Upgrade", "Te"}) {
    EXPECT_FALSE(answer->headers.has(name)) << name << " in\n" << answer->rawHead;
  }
  EXPECT_EQ(answer->headers.get("X-Kept"), "yes");
  // The two Set-Cookie lines must stay separate and in order, not be merged into one comma-joined
  // value.
  EXPECT_EQ(answer->headers.values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(answer->headers.get("Content-Type"), "application/json");
}

// Each case scripts a different error answer from the upstream. The status, body and a chosen
// header must reach the page as sent.
TEST_F(ApiProxy, errorStatusesPassThroughWithTheirBodiesAndHeaders) {
  struct Case {
    const char* name;
    UpstreamAnswer answer;
    int status;
    std::string body;
    std::pair<std::string, std::string> header;
  };
  // The chunked 500 case sends "internal " and "error" as two chunks, which must join into the
  // body "internal error".
  const std::vector<Case> cases = {
      {"401 with a challenge",
       UpstreamAnswer::fixed(401, {"Content-Type: application/json", "WWW-Authenticate: Bearer realm=\"orbex\""},
                             "{\"error\":\"token expired\"}"),
       401, "{\"error\":\"token expired\"}", {"WWW-Authenticate", "Bearer realm=\"orbex\""}},
      {"404 plain text", UpstreamAnswer::fixed(404, {"Content-Type: text/plain; charset=utf-8"}, "no such order\n"), 404,
       "no such order\n", {"Content-Type", "text/plain; charset=utf-8"}},
      {"500", UpstreamAnswer::fixed(500, {"Content-Type: application/json", "X-Request-Id: r-77"}, "{\"error\":\"db\"}"),
       500, "{\"error\":\"db\"}", {"X-Request-Id", "r-77"}},
      {"500 chunked", UpstreamAnswer::chunked(500, {"Content-Type: text/plain"}, {"internal ", "error"}), 500,
       "internal error", {"Content-Type", "text/plain"}},
  };
  // One capture spans every case. An upstream error status must never produce a proxy-error line.
  LogCapture log;
  for (const auto& c : cases) {
    upstream_.answerWith(c.answer);
    auto answer = send("GET", "/api/v1/orders");
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    EXPECT_EQ(answer->body, c.body) << c.name;
    EXPECT_EQ(answer->headers.get(c.header.first), c.header.second) << c.name;
  }
  EXPECT_EQ(log.countLinesWith(kProxyError), 0) << "an answer from the cloud is not a proxy error";
}

// Checks that the proxy passes each piece on as it arrives, not after the whole answer.
TEST_F(ApiProxy, streamsEachPieceBeforeTheUpstreamSendsTheNext) {
  struct Case {
    const char* name;
    Framing framing;
    const char* contentType;
    bool chunkedToClient;
  };
  // The expected framing on the local side depends on the upstream's framing: chunked and
  // until-close answers reach the page chunked, while an answer with a declared length keeps its
  // length.
  const std::vector<Case> cases = {
      {"event stream, chunked", Framing::Chunked, "text/event-stream", true},
      {"event stream with a declared length", Framing::Length, "text/event-stream", false},
      {"no declared length (ends with the connection)", Framing::UntilClose, "text/plain", true},
  };
  const std::vector<std::string> pieces = {"data: one\n\n", "data: two\n\n"};
  for (const auto& c : cases) {
    UpstreamAnswer a;
    a.headerLines = {std::string("Content-Type: ") + c.contentType};
    a.pieces = pieces;
    a.framing = c.framing;
    // The upstream sends the first piece, then waits for release() before sending the second.
    a.holdBetweenPieces = true;
    upstream_.answerWith(a);

    RawClient client(server_.port());
    ASSERT_TRUE(client.send(requestBytes("GET", "/api/v1/events", server_.host(), {"Accept: text/event-stream"})));
    // The upstream holds the second piece until released, so the first must arrive on its own.
    EXPECT_TRUE(readUntil(client, pieces[0])) << c.name << ": got only\n" << client.buffered();
    // The second piece must not be there yet, which shows the first piece came through alone.
    EXPECT_EQ(client.buffered().find(pieces[1]), std::string::npos) << c.name;
    // Lets the upstream send the second piece and finish the answer.
    upstream_.release();
    // Parses the whole answer, including the bytes readUntil already buffered.
    auto answer = client.read();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, 200) << c.name;
    EXPECT_EQ(answer->body, pieces[0] + pieces[1]) << c.name;
    EXPECT_EQ(answer->chunked, c.chunkedToClient) << c.name << "\n" << answer->rawHead;
    EXPECT_EQ(answer->headers.get("Content-Type"), c.contentType) << c.name;
  }
}

TEST_F(ApiProxy, passesTrailersAfterTheBody) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
  };
  // Trailers must follow even a body with no chunks at all.
  const std::vector<Case> cases = {
      {"after a body", {"part one, ", "part two"}},
      {"after an empty body", {}},
  };
  for (const auto& c : cases) {
    // The head announces the trailer names. The two trailer lines are sent after the last chunk.
    upstream_.answerWith(UpstreamAnswer::chunked(200, {"Content-Type: text/plain", "Trailer: X-Checksum, X-Count"},
                                                 c.pieces, {"X-Checksum: 9f86d081", "X-Count: 2"}));
    // The page asks for trailers. The request-side test shows Te is forwarded only when it holds
    // "trailers".
    auto answer = send("GET", "/api/v1/export", {"TE: trailers"});
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, 200) << c.name;
    std::string body;
    for (const auto& p : c.pieces) body += p;
    EXPECT_EQ(answer->body, body) << c.name;
    EXPECT_TRUE(answer->chunked) << c.name;
    EXPECT_EQ(answer->trailers.get("X-Checksum"), "9f86d081") << c.name << "\n" << answer->rawHead;
    EXPECT_EQ(answer->trailers.get("X-Count"), "2") << c.name;
    // Trailer fields must come after the body and must not be moved into the head.
    EXPECT_FALSE(answer->headers.has("X-Checksum")) << c.name << ": a trailer went out as a header";
    // In the answer, the Trailer header stays in the head. On the request side, the
    // header-rewriting test expects it removed.
    EXPECT_EQ(answer->headers.get("Trailer"), "X-Checksum, X-Count") << c.name;
  }
}

// Checks that a HEAD answer keeps its declared length but carries no body bytes.
TEST_F(ApiProxy, headPassesTheLengthAndSendsNoBody) {
  upstream_.answerWith(UpstreamAnswer::fixed(200, {"Content-Type: application/octet-stream"}, "0123456789"));
  RawClient client(server_.port());
  // Both on one connection: a stray body after the HEAD answer would be read as the next answer.
  ASSERT_TRUE(client.send(requestBytes("HEAD", "/api/v1/files/7", server_.host()) +
                          requestBytes("GET", "/api/v1/files/7", server_.host())));
  // read(true) is used here and for the 101 answer below, where no body follows the head.
  auto head = client.read(true);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  // 10 is the length of "0123456789", the body a GET would carry. It is passed on although no body
  // follows.
  EXPECT_EQ(head->headers.get("Content-Length"), "10");
  EXPECT_FALSE(head->headers.has("Transfer-Encoding"));
  auto get = client.read();
  ASSERT_TRUE(get);
  EXPECT_EQ(get->statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(get->body, "0123456789");
  // Waits for both requests. The first one stored must be the HEAD, showing both were forwarded in
  // order.
  EXPECT_EQ(received(2).requestLine, "GET /api/v1/files/7 HTTP/1.1");
  EXPECT_EQ(upstream_.requests().front().requestLine, "HEAD /api/v1/files/7 HTTP/1.1");
}

// ---- failures ----------------------------------------------------------------------------------

TEST(ApiProxyUnreachable, answers502WithAnEmptyBodyAndLogsEachFailure) {
  // No fixture here, so the state file is made and removed by hand.
  const std::string stateFile = tempPath("proxy-state").string();
  // The server forwards to a port where nothing listens, so every forwarding fails at connect.
  LocalServer server("http://127.0.0.1:" + std::to_string(testing_support::unusedPort()), stateFile);
  LogCapture log;
  struct Case {
    const char* name;
    const char* method;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"GET", "GET", ""},
      {"POST with a body", "POST", "{\"mode\":\"TEST\"}"},
      {"DELETE", "DELETE", ""},
  };
  for (const auto& c : cases) {
    auto answer = testing_support::request(server.port(), c.method, "/api/v1/orders?status=NEW", {}, c.body);
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, 502) << c.name;
    EXPECT_EQ(answer->body, "") << c.name;
    // The 502 states its length explicitly as 0.
    EXPECT_EQ(answer->headers.get("Content-Length"), "0") << c.name;
  }
  // First waits for one line per case, then checks the count is exact, because the wait also
  // passes on more lines than expected.
  EXPECT_TRUE(log.waitForLinesWith(kProxyError, static_cast<int>(cases.size())));
  EXPECT_EQ(log.countLinesWith(kProxyError), static_cast<int>(cases.size()));
  std::filesystem::remove(stateFile);
}

// Checks that the upstream request is closed when the page drops its connection.
TEST_F(ApiProxy, clientGivingUpClosesTheUpstreamRequest) {
  struct Case {
    const char* name;
    UpstreamAnswer answer;
    std::string seenBeforeLeaving;  // what the client waits for before it closes
    bool logsProxyError;
  };
  // An event stream, so the first piece reaches the client while the second is held back.
  UpstreamAnswer midBody = UpstreamAnswer::fixed(200, {"Content-Type: text/event-stream"}, "");
  // The pieces replace the empty body, and the second is held back until release.
  midBody.pieces = {"first piece;", "second piece"};
  midBody.holdBetweenPieces = true;
  // Only the case that ends before any answer head arrived is checked for a proxy-error line. The
  // mid-body case checks the log neither way.
  const std::vector<Case> cases = {
      {"before the answer's head", UpstreamAnswer::slow(), "", true},
      {"in the middle of the body", midBody, "first piece;", false},
  };
  // upstream_ lives for the whole loop, so closes and requests are counted as running totals
  // across the cases.
  int closes = 0;
  std::size_t n = 0;
  for (const auto& c : cases) {
    // A fresh log file per case, so each case's count starts at zero.
    LogCapture log;
    upstream_.answerWith(c.answer);
    {
      RawClient client(server_.port());
      ASSERT_TRUE(client.send(requestBytes("GET", "/api/v1/orders/slow", server_.host())));
      // Waits until the upstream has the request, so the client's close comes after forwarding
      // began.
      ASSERT_TRUE(upstream_.waitForRequests(++n)) << c.name;
      // An empty value means the client leaves before anything has come back.
      if (!c.seenBeforeLeaving.empty()) {
        ASSERT_TRUE(readUntil(client, c.seenBeforeLeaving)) << c.name;
      }
    }  // the client closes its connection here
    // The close must reach the upstream within 5 seconds, counted as a total across the cases so
    // far.
    EXPECT_TRUE(upstream_.waitForCloses(++closes, 5000)) << c.name << ": the upstream request stayed open";
    if (c.logsProxyError) {
      EXPECT_TRUE(log.waitForLinesWith(kProxyError, 1)) << c.name;
    }
  }
}

// ---- protocol switch ---------------------------------------------------------------------------

TEST_F(ApiProxy, upgradeTunnelsBytesBothWays) {
  // After the 101 the upstream first sends "hello;", then echoes back every byte it gets through
  // the tunnel.
  upstream_.answerWith(UpstreamAnswer::switchProtocols(
      {"Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo="}, "hello;"));
  {
    RawClient client(server_.port());
    // Bytes right behind the request head already belong to the tunnel.
    ASSERT_TRUE(client.send(requestBytes("GET", "/api/v1/ws?room=7", server_.host(),
                                         {"Connection: Upgrade", "Upgrade: websocket",
                                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version: 13"}) +
                            "early;"));
    auto head = client.read(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 101);
    EXPECT_EQ(head->headers.get("Upgrade"), "websocket");
    // The Connection value is compared ignoring case.
    EXPECT_TRUE(util::iequals(head->headers.get("Connection"), "Upgrade")) << head->rawHead;
    EXPECT_EQ(head->headers.get("Sec-WebSocket-Accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

    // The greeting followed by the echo of the bytes sent right behind the request head.
    EXPECT_TRUE(readUntil(client, "hello;early;")) << client.buffered();
    ASSERT_TRUE(client.send("ping-1;"));
    EXPECT_TRUE(readUntil(client, "hello;early;ping-1;")) << client.buffered();
    // 100,000 bytes is far more than the 16,384-byte read buffer in readUntil, so the tunnel must
    // carry it across at least seven reads.
    ASSERT_TRUE(client.send(std::string(100000, 'z')));
    EXPECT_TRUE(readUntil(client, "ping-1;" + std::string(100000, 'z')));
    // echoed holds everything the upstream took from the tunnel, in order, without its own
    // greeting.
    EXPECT_EQ(upstream_.echoed(), "early;ping-1;" + std::string(100000, 'z'));
  }  // the client closes the tunnel
  // The client's close must reach the upstream end of the tunnel.
  EXPECT_TRUE(upstream_.waitForCloses(1)) << "the tunnel stayed open towards the upstream";

  // The upgrade request itself is forwarded with the usual rewrites, and the upgrade headers are
  // kept.
  const UpstreamRequest got = received();
  EXPECT_EQ(got.requestLine, "GET /api/v1/ws?room=7 HTTP/1.1");
  EXPECT_EQ(got.headers.get("Host"), upstream_.hostPort());
  EXPECT_TRUE(util::iequals(got.headers.get("Connection"), "Upgrade")) << joined(got.headerLines);
  EXPECT_EQ(got.headers.get("Upgrade"), "websocket");
  EXPECT_EQ(got.headers.get("Sec-WebSocket-Key"), "dGhlIHNhbXBsZSBub25jZQ==");
  // Only the local peer is listed, since the client sent no forwarded-for header.
  EXPECT_EQ(got.headers.get("X-Forwarded-For"), "127.0.0.1");
}

// Checks that an upgrade the upstream refuses comes back to the page as an ordinary answer.
TEST_F(ApiProxy, refusedUpgradePassesTheAnswerOn) {
  struct Case {
    const char* name;
    UpstreamAnswer answer;
    int status;
    std::string body;
  };
  // Three refusals, one per body framing: declared length, chunked, and ended by closing the
  // connection.
  const std::vector<Case> cases = {
      {"403 with a declared length", UpstreamAnswer::fixed(403, {"Content-Type: application/json"}, "{\"error\":\"no\"}"),
       403, "{\"error\":\"no\"}"},
      {"400 chunked", UpstreamAnswer::chunked(400, {"Content-Type: text/plain"}, {"bad ", "upgrade"}), 400,
       "bad upgrade"},
      {"426 ended by closing", UpstreamAnswer::untilClose(426, {"Content-Type: text/plain"}, {"upgrade ", "required"}),
       426, "upgrade required"},
  };
  for (const auto& c : cases) {
    upstream_.answerWith(c.answer);
    // The page asks for a websocket upgrade. The refusal must come back with its full body,
    // whichever framing ended it.
    auto answer = send("GET", "/api/v1/ws", {"Connection: Upgrade", "Upgrade: websocket"});
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    EXPECT_EQ(answer->body, c.body) << c.name << "\n" << answer->rawHead;
  }
}

}  // namespace
