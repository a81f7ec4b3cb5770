/*
 * Reads lines and counted bytes from a socket through a buffer that keeps whatever arrived past
 * them, and parses a request head with it. Each fill blocks in readSome until data, end or error
 * arrives.
 */
#include "support/wire_reader.h"

#include "util/strings.h"

namespace testing_support {

bool WireReader::line(std::string* out) {
  std::size_t eol;
  while ((eol = buf_.find("\r\n")) == std::string::npos) {
    if (!fill()) return false;
  }
  *out = buf_.substr(0, eol);
  buf_.erase(0, eol + 2);
  return true;
}

bool WireReader::bytes(std::size_t n, std::string* out) {
  while (buf_.size() < n) {
    if (!fill()) return false;
  }
  out->append(buf_, 0, n);
  buf_.erase(0, n);
  return true;
}

bool WireReader::fill() {
  char tmp[16384];
  auto n = sock_.readSome(tmp, sizeof tmp);
  if (n <= 0) return false;
  buf_.append(tmp, static_cast<std::size_t>(n));
  return true;
}

bool readRequestHead(WireReader& in, RequestHead* head) {
  if (!in.line(&head->requestLine)) return false;
  for (;;) {
    std::string line;
    if (!in.line(&line)) return false;
    // The empty line ends the head; any body bytes already read stay in the buffer for bytes().
    if (line.empty()) return true;
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      head->headers.add(line.substr(0, colon), std::string(util::trim(std::string_view(line).substr(colon + 1))));
    }
    // Every line is kept in headerLines, even one without a colon; only lines with a colon are
    // parsed into headers.
    head->headerLines.push_back(std::move(line));
  }
}

}  // namespace testing_support
