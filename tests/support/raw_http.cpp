/*
 * Reads HTTP/1.1 answers off a plain socket: fill appends what arrives to buf_, and read parses
 * from the front of it and erases what it used, so bytes past one answer wait for the next read.
 * read splits off the head, then takes the body as none, chunked with trailers, Content-Length, or
 * until the connection closes.
 */
#include "support/raw_http.h"

#include <cstdlib>

#include "util/strings.h"

namespace testing_support {

RawClient::RawClient(std::uint16_t port, std::string ip) : sock_(platform::connectTcp(ip, port)) {}

bool RawClient::send(const std::string& bytes) { return sock_.writeAll(bytes); }

// Waits once for data; false on timeout, error or end of stream, which every read loop takes as
// the connection ending.
bool RawClient::fill(int timeoutMs) {
  if (!sock_.waitReadable(timeoutMs)) return false;
  char tmp[65536];
  auto n = sock_.readSome(tmp, sizeof tmp);
  if (n <= 0) return false;
  buf_.append(tmp, static_cast<std::size_t>(n));
  return true;
}

// Readable with zero bytes or an error means closed; a byte that does arrive is read and dropped.
bool RawClient::closedByPeer(int timeoutMs) {
  if (!sock_.waitReadable(timeoutMs)) return false;
  char c;
  return sock_.readSome(&c, 1) <= 0;
}

static void parseHeaderLines(std::string_view text, net::Headers& into) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto eol = text.find("\r\n", pos);
    if (eol == std::string_view::npos) eol = text.size();
    auto line = text.substr(pos, eol - pos);
    pos = eol + 2;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    into.add(std::string(line.substr(0, colon)), std::string(util::trim(line.substr(colon + 1))));
  }
}

std::optional<RawAnswer> RawClient::read(bool headOnly, int timeoutMs) {
  RawAnswer a;
  std::size_t end;
  while ((end = buf_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(timeoutMs)) return std::nullopt;
  }
  a.rawHead = buf_.substr(0, end + 2);
  buf_.erase(0, end + 4);
  auto firstEol = a.rawHead.find("\r\n");
  a.statusLine = a.rawHead.substr(0, firstEol);
  // The code sits at offset 9 of "HTTP/1.1 200 OK".
  a.status = std::atoi(a.statusLine.substr(9, 3).c_str());
  parseHeaderLines(std::string_view(a.rawHead).substr(firstEol + 2), a.headers);
  // HEAD answers, 204, 304 and every 1xx carry no body, so reading stops at the head.
  if (headOnly || a.status == 204 || a.status == 304 || (a.status >= 100 && a.status < 200)) return a;
  if (util::iequals(a.headers.get("Transfer-Encoding"), "chunked")) {
    a.chunked = true;
    for (;;) {
      std::size_t eol;
      while ((eol = buf_.find("\r\n")) == std::string::npos) {
        if (!fill(timeoutMs)) return std::nullopt;
      }
      // The size is hex and strtoul stops at an extension, so "1a;x=y" gives 26.
      std::size_t size = std::strtoul(buf_.substr(0, eol).c_str(), nullptr, 16);
      if (size == 0) {
        // Trailer lines, then an empty line.
        for (;;) {
          // An empty line right after the zero-size line means no trailers; otherwise trailer
          // lines run to the first blank line.
          if (buf_.compare(eol + 2, 2, "\r\n") == 0) {
            buf_.erase(0, eol + 4);
            return a;
          }
          auto stop = buf_.find("\r\n\r\n", eol + 2);
          if (stop != std::string::npos) {
            parseHeaderLines(std::string_view(buf_).substr(eol + 2, stop - eol - 2), a.trailers);
            buf_.erase(0, stop + 4);
            return a;
          }
          if (!fill(timeoutMs)) return std::nullopt;
        }
      }
      // The size line, its CRLF, the data and the closing CRLF must all be buffered:
      // "5\r\nhello\r\n" needs 1+2+5+2 = 10 bytes.
      while (buf_.size() < eol + 2 + size + 2) {
        if (!fill(timeoutMs)) return std::nullopt;
      }
      a.body += buf_.substr(eol + 2, size);
      buf_.erase(0, eol + 2 + size + 2);
    }
  }
  if (auto cl = a.headers.find("Content-Length")) {
    std::size_t want = std::strtoul(cl->c_str(), nullptr, 10);
    while (buf_.size() < want) {
      if (!fill(timeoutMs)) return std::nullopt;
    }
    a.body = buf_.substr(0, want);
    buf_.erase(0, want);
    return a;
  }
  // Delimited by the end of the connection.
  while (fill(timeoutMs)) {
  }
  // With neither framing, the body is all that came until fill failed, so a quiet but open
  // connection ends the body after timeoutMs.
  a.body = std::move(buf_);
  buf_.clear();
  return a;
}

std::optional<RawAnswer> request(std::uint16_t port, const std::string& method, const std::string& target,
                                 const std::vector<std::string>& headerLines, const std::string& body,
                                 const std::string& host) {
  RawClient c(port);
  if (!c.connected()) return std::nullopt;
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: " +
                    (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) + "\r\n";
  for (const auto& h : headerLines) req += h + "\r\n";
  // POST and PUT always announce Content-Length, even with an empty body, as does any request that
  // has a body.
  if (!body.empty() || method == "POST" || method == "PUT") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "Connection: close\r\n\r\n" + body;
  if (!c.send(req)) return std::nullopt;
  return c.read(method == "HEAD");
}

}  // namespace testing_support
