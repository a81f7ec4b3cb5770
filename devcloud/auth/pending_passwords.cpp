#include "devcloud/auth/pending_passwords.h"

#include <cstdio>
#include <exception>

namespace devcloud {

PendingPasswords::~PendingPasswords() {
  if (worker_.joinable()) worker_.join();
}

void PendingPasswords::start(const std::vector<std::string>& ids, std::function<void(PendingPasswords&)> work) {
  {
    std::lock_guard lock(mu_);
    pending_.insert(ids.begin(), ids.end());
  }
  worker_ = std::thread([this, work = std::move(work)] {
    try {
      work(*this);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "brimvault-devcloud: storing the seeded accounts' passwords failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "brimvault-devcloud: storing the seeded accounts' passwords failed\n");
    }
    releaseAll();
  });
}

void PendingPasswords::done(const std::string& id) {
  {
    std::lock_guard lock(mu_);
    pending_.erase(id);
  }
  changed_.notify_all();
}

void PendingPasswords::releaseAll() {
  {
    std::lock_guard lock(mu_);
    pending_.clear();
  }
  changed_.notify_all();
}

void PendingPasswords::waitFor(const std::string& id) {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return pending_.count(id) == 0; });
}

bool PendingPasswords::pending(const std::string& id) {
  std::lock_guard lock(mu_);
  return pending_.count(id) != 0;
}

}  // namespace devcloud
