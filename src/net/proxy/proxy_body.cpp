/*
 * Wraps a request body so that a short one is read into memory at construction and a long one is
 * passed on as it arrives, through one read() call.
 */
#include "net/proxy/proxy_body.h"

#include <algorithm>

namespace net {

ProxyBody::ProxyBody(Exchange& ex) : ex_(ex), length_(ex.bodyLength()) {
  // A declared length above kReadAhead skips reading ahead; -1 (chunked) still reads ahead.
  if (length_ > static_cast<long long>(kReadAhead)) return;
  // Read ahead in small pieces: a page's JSON body usually ends well before the limit.
  char piece[16 * 1024];
  while (ahead_.size() < kReadAhead) {
    const std::ptrdiff_t n = ex_.readBodySome(piece, std::min(sizeof piece, kReadAhead - ahead_.size()));
    if (n < 0) {
      failed_ = true;
      return;
    }
    if (n == 0) {
      if (length_ >= 0 && static_cast<long long>(ahead_.size()) != length_) {
        failed_ = true;  // the page declared more than it sent
        return;
      }
      length_ = static_cast<long long>(ahead_.size());
      // The whole body is now in memory and its length is known, even for a chunked request.
      held_ = true;
      return;
    }
    ahead_.append(piece, static_cast<std::size_t>(n));
  }
}

std::ptrdiff_t ProxyBody::read(char* data, std::size_t size) {
  if (failed_) return -1;
  if (aheadAt_ < ahead_.size()) {
    const std::size_t n = std::min(size, ahead_.size() - aheadAt_);
    ahead_.copy(data, n, aheadAt_);
    aheadAt_ += n;
    // A body read only partly ahead is freed once consumed; a whole held body is kept.
    if (aheadAt_ == ahead_.size() && !held_) {
      ahead_.clear();
      ahead_.shrink_to_fit();
      aheadAt_ = 0;
    }
    return static_cast<std::ptrdiff_t>(n);
  }
  const std::ptrdiff_t n = ex_.readBodySome(data, size);
  if (n < 0) failed_ = true;
  return n;
}

}  // namespace net
