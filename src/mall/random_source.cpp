// Process-wide random source: one locked engine with an unpredictable seed.
#include "mall/random_source.h"

namespace mall {

RandomSource& RandomSource::global() {
  static RandomSource source([] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }());
  return source;
}

float RandomSource::nextFloat32() {
  std::lock_guard lock(mu_);
  return static_cast<float>(engine_() >> 40) / static_cast<float>(1 << 24);
}

std::int64_t RandomSource::nextBelow(std::int64_t n) {
  std::uniform_int_distribution<std::int64_t> pick(0, n - 1);
  std::lock_guard lock(mu_);
  return pick(engine_);
}

}  // namespace mall
