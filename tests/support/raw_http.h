// A deliberately plain HTTP/1.1 client for tests: sends exact bytes and reads one answer, so tests
// can check status lines, header bytes and bodies as they travel on the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/http_message.h"
#include "platform/socket.h"

namespace testing_support {

struct RawAnswer {
  int status = 0;
  std::string statusLine;
  net::Headers headers;
  std::string body;      // de-chunked
  std::string rawHead;   // status line and header lines as received
  net::Headers trailers;
  bool chunked = false;
};

class RawClient {
 public:
  RawClient(std::uint16_t port, std::string ip = "127.0.0.1");
  [[nodiscard]] bool connected() const { return sock_.valid(); }
  bool send(const std::string& bytes);
  // Reads one answer; `headOnly` for answers to HEAD (no body follows). nullopt when the connection ends first.
  std::optional<RawAnswer> read(bool headOnly = false, int timeoutMs = 10000);
  // True when the server closed the connection (waits up to timeoutMs).
  bool closedByPeer(int timeoutMs = 2000);
  platform::Socket& socket() { return sock_; }
  std::string& buffered() { return buf_; }

 private:
  bool fill(int timeoutMs);
  platform::Socket sock_;
  std::string buf_;
};

// One request on a fresh connection: "METHOD target" with Host 127.0.0.1:port plus extra header lines.
std::optional<RawAnswer> request(std::uint16_t port, const std::string& method, const std::string& target,
                                 const std::vector<std::string>& headerLines = {}, const std::string& body = "",
                                 const std::string& host = "");

}  // namespace testing_support
