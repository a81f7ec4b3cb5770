// A scripted HTTP/1.1 upstream for proxy tests: records every request as it arrived on the wire and
// answers it from the test's script (fixed, chunked with trailers, held pieces, close-delimited,
// slow, or a protocol switch followed by an echo).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http_message.h"
#include "platform/socket.h"
#include "support/connection_host.h"

namespace testing_support {

struct UpstreamRequest {
  std::string requestLine;               // "GET /path?query HTTP/1.1"
  std::vector<std::string> headerLines;  // as received, in order, without line ends
  net::Headers headers;                  // the same lines, parsed
  std::string rawBody;                   // body bytes as they travelled (chunk framing included)
  std::string body;                      // de-chunked body
};

// How the body of an answer is delimited on the wire.
enum class Framing { Length, Chunked, UntilClose };

struct UpstreamAnswer {
  int status = 200;
  std::vector<std::string> headerLines;  // "Name: value", sent as written
  std::vector<std::string> pieces;       // body pieces; one chunk each when chunked
  std::vector<std::string> trailerLines;
  Framing framing = Framing::Length;
  // Content-Length to announce instead of the pieces' total size (-1: the total).
  long long declaredLength = -1;
  // Waits for release() (or the peer closing) before the head: an upstream that thinks for long.
  bool holdBeforeHead = false;
  // Waits for release() (or the peer closing) after each piece but the last.
  bool holdBetweenPieces = false;
  // Answers 101 and then echoes every byte back until the peer closes.
  bool switchAndEcho = false;
  std::string afterSwitch;  // bytes sent right behind the 101 head
  // Answers only the first request of each connection and closes it at the next one, unanswered: a
  // kept-alive connection the caller finds dead only after it has sent a request on it.
  bool dropKeptConnections = false;

  static UpstreamAnswer fixed(int status, std::vector<std::string> headerLines, std::string body);
  static UpstreamAnswer chunked(int status, std::vector<std::string> headerLines, std::vector<std::string> pieces,
                                std::vector<std::string> trailerLines = {});
  static UpstreamAnswer untilClose(int status, std::vector<std::string> headerLines, std::vector<std::string> pieces);
  static UpstreamAnswer slow();
  static UpstreamAnswer switchProtocols(std::vector<std::string> headerLines, std::string afterSwitch = {});
};

class FakeUpstream {
 public:
  FakeUpstream();
  ~FakeUpstream();
  FakeUpstream(const FakeUpstream&) = delete;
  FakeUpstream& operator=(const FakeUpstream&) = delete;

  [[nodiscard]] std::uint16_t port() const { return host_.port(); }
  [[nodiscard]] std::string hostPort() const { return "127.0.0.1:" + std::to_string(host_.port()); }
  [[nodiscard]] std::string baseUrl() const { return "http://" + hostPort(); }

  // The answer given to every request from now on.
  void answerWith(UpstreamAnswer answer);
  // Lets one held answer go on.
  void release();

  [[nodiscard]] std::vector<UpstreamRequest> requests() const;
  // Waits until at least `n` requests have arrived.
  bool waitForRequests(std::size_t n, int timeoutMs = 3000) const;
  // Waits until the peer has closed `n` connections while an answer was held or a tunnel was open.
  bool waitForCloses(int n, int timeoutMs = 3000) const;
  // Bytes echoed through switched connections so far.
  [[nodiscard]] std::string echoed() const;

 private:
  void serve(platform::Socket& sock);
  // Waits for a release; false when the peer closed first (or the upstream stops).
  bool hold(platform::Socket& sock);
  bool sendAnswer(platform::Socket& sock, const UpstreamRequest& req, const UpstreamAnswer& answer);
  void echo(platform::Socket& sock, std::string pending);
  void noteClose();

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  UpstreamAnswer answer_;
  std::vector<UpstreamRequest> requests_;
  std::string echoed_;
  int permits_ = 0;
  int closes_ = 0;
  bool stopping_ = false;
  ConnectionHost host_;  // last: it stops first, while the state its threads use still stands
};

// A loopback port that nothing listens on (bound once, then released).
std::uint16_t unusedPort();

}  // namespace testing_support
