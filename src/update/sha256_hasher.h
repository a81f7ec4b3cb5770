// The incremental SHA-256 behind update/sha256.h: OpenSSL on Linux, BCrypt on Windows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace update {

class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void add(std::string_view data);
  // The digest as 64 lower-case hexadecimal digits; the hasher is used up afterwards.
  [[nodiscard]] std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace update
