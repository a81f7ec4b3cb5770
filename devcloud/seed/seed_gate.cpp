/*
 * Lets requests wait until the background seed is whole or has failed; a mutex guards both flags,
 * and open() and fail() wake every waiter after releasing it.
 */
#include "devcloud/seed/seed_gate.h"

#include <stdexcept>

namespace devcloud {

void SeedGate::close() {
  std::lock_guard lock(mu_);
  open_ = false;
}

void SeedGate::open() {
  {
    std::lock_guard lock(mu_);
    open_ = true;
  }
  changed_.notify_all();
}

void SeedGate::fail(std::string reason) {
  {
    std::lock_guard lock(mu_);
    failure_ = reason.empty() ? "unknown error" : std::move(reason);
  }
  changed_.notify_all();
}

void SeedGate::wait() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return open_ || !failure_.empty(); });
  // A failure wins over an open gate, here and in isOpen().
  if (!failure_.empty()) throw std::runtime_error("the seed data could not be written: " + failure_);
}

bool SeedGate::isOpen() {
  std::lock_guard lock(mu_);
  return open_ && failure_.empty();
}

}  // namespace devcloud
