// Reading HTTP/1.1 requests off a raw socket, for the test servers that script their answers byte
// by byte (so they can misbehave in ways a real server library would not let them).
#pragma once

#include <string>
#include <vector>

#include "net/http_message.h"
#include "platform/socket.h"

namespace testing_support {

// Reads from a socket into a buffer that keeps what was read past the current message.
class WireReader {
 public:
  explicit WireReader(platform::Socket& sock) : sock_(sock) {}

  // Everything up to the next CRLF (consumed, not returned); false when the connection ends.
  bool line(std::string* out);
  // Appends the next `n` bytes to `out`; false when the connection ends first.
  bool bytes(std::size_t n, std::string* out);
  std::string& pending() { return buf_; }

 private:
  bool fill();

  platform::Socket& sock_;
  std::string buf_;
};

struct RequestHead {
  std::string requestLine;
  std::vector<std::string> headerLines;  // as received
  net::Headers headers;
};

// The request line and header lines up to the empty line; false when the connection ended first.
bool readRequestHead(WireReader& in, RequestHead* head);

}  // namespace testing_support
