// The process-wide pseudo-random source of the simulated marketplaces and the collection cycle.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>

namespace mall {

// Safe to use from several threads at once: every draw takes the source's lock.
class RandomSource {
 public:
  explicit RandomSource(std::uint64_t seed) : engine_(seed) {}

  // The one source of the process, seeded unpredictably at first use.
  static RandomSource& global();

  // Uniform in [0, 1), with the 24 bits of precision a 32-bit float holds.
  [[nodiscard]] float nextFloat32();
  // Uniform in [0, n); n must be positive.
  [[nodiscard]] std::int64_t nextBelow(std::int64_t n);

 private:
  std::mutex mu_;
  std::mt19937_64 engine_;
};

}  // namespace mall
