// The request body on its way to the cloud server. A body that ends within the read-ahead (the page's
// usual JSON) is held whole, so the outgoing transfer can send it again when a kept-alive cloud
// connection turns out to be dead; a longer one is read from the page's connection as the transfer
// asks for it, so an upload of any size passes through a small buffer.
#pragma once

#include <cstddef>
#include <string>

#include "net/exchange.h"

namespace net {

class ProxyBody {
 public:
  // A body is read ahead up to this many bytes: one that ends within it is held whole (a chunked one
  // then goes out with its length); a longer chunked one goes out chunked.
  static constexpr std::size_t kReadAhead = 64 * 1024;

  explicit ProxyBody(Exchange& ex);

  // The length to declare to the cloud server; -1 when the body goes out chunked.
  [[nodiscard]] long long length() const { return length_; }
  // Like Exchange::readBodySome: bytes copied, 0 at the end, -1 when the page's side broke off.
  std::ptrdiff_t read(char* data, std::size_t size);
  // Whether the whole body is held in memory (see whole()); reading it then needs no read().
  [[nodiscard]] bool held() const { return held_; }
  [[nodiscard]] const std::string& whole() const { return ahead_; }
  // Whether reading from the page failed (already during the read-ahead, or later).
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  Exchange& ex_;
  std::string ahead_;
  std::size_t aheadAt_ = 0;
  long long length_ = 0;
  bool held_ = false;
  bool failed_ = false;
};

}  // namespace net
