// The request body on its way to the cloud server: read from the page's connection as the outgoing
// transfer asks for it, so an upload of any size passes through a small buffer.
#pragma once

#include <cstddef>
#include <string>

#include "net/exchange.h"

namespace net {

class ProxyBody {
 public:
  // A chunked body is read ahead up to this many bytes: one that ends within it (the page's usual
  // JSON body) goes out with its length; a longer one goes out chunked.
  static constexpr std::size_t kReadAhead = 64 * 1024;

  explicit ProxyBody(Exchange& ex);

  // The length to declare to the cloud server; -1 when the body goes out chunked.
  [[nodiscard]] long long length() const { return length_; }
  // Like Exchange::readBodySome: bytes copied, 0 at the end, -1 when the page's side broke off.
  std::ptrdiff_t read(char* data, std::size_t size);
  // Whether reading from the page failed (already during the read-ahead, or later).
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  Exchange& ex_;
  std::string ahead_;
  std::size_t aheadAt_ = 0;
  long long length_ = 0;
  bool failed_ = false;
};

}  // namespace net
