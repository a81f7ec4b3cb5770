/*
 * Makes slow password hashes for a list of accounts on one background thread, while a login may
 * make or await its own account's hash. Each account's state, guarded by mu_, goes from Waiting to
 * Making when a thread claims it, then to Done after store_ runs or hashing fails. changed_ is
 * notified after each move to Done. Claims happen under the lock, so no hash is made twice. start
 * must come first, since it fills accounts_ and state_.
 */
#include "devcloud/auth/pending_passwords.h"

namespace devcloud {

namespace {
// The value claimNext returns when no account is left Waiting.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
}  // namespace

PendingPasswords::~PendingPasswords() {
  if (worker_.joinable()) worker_.join();
}

void PendingPasswords::start(std::vector<Account> accounts, const PasswordCost& cost, Store store) {
  {
    std::lock_guard lock(mu_);
    accounts_ = std::move(accounts);
    state_.assign(accounts_.size(), State::Waiting);
    cost_ = cost;
    store_ = std::move(store);
  }
  // One thread: a login that comes meanwhile needs the other CPU for its own password check.
  worker_ = std::thread([this] {
    std::unique_lock lock(mu_);
    makeUnclaimed(lock);
  });
}

std::size_t PendingPasswords::claimNext(std::unique_lock<std::mutex>&) {
  for (std::size_t i = 0; i < state_.size(); ++i) {
    if (state_[i] == State::Waiting) {
      state_[i] = State::Making;
      return i;
    }
  }
  return kNone;
}

void PendingPasswords::make(std::size_t i) {
  try {
    const Account& a = accounts_[i];  // fixed since start()
    store_(a.id, hashPassword(a.password, cost_));
  } catch (...) {
    {
      std::lock_guard lock(mu_);
      state_[i] = State::Done;
      if (!failure_) failure_ = std::current_exception();
    }
    changed_.notify_all();
    // Rethrown so a waitFor caller sees its own failure; makeUnclaimed swallows it, and failure_
    // keeps the first one for waitAll.
    throw;
  }
  {
    std::lock_guard lock(mu_);
    state_[i] = State::Done;
  }
  changed_.notify_all();
}

void PendingPasswords::waitFor(const std::string& id) {
  std::unique_lock lock(mu_);
  for (std::size_t i = 0; i < accounts_.size(); ++i) {
    if (accounts_[i].id != id) continue;
    if (state_[i] == State::Waiting) {
      state_[i] = State::Making;
      lock.unlock();
      make(i);
      return;
    }
    // Another thread is making this hash, so this waits until that thread marks it Done.
    changed_.wait(lock, [&] { return state_[i] == State::Done; });
    return;
  }
}

void PendingPasswords::makeUnclaimed(std::unique_lock<std::mutex>& lock) {
  for (std::size_t i = claimNext(lock); i != kNone; i = claimNext(lock)) {
    lock.unlock();
    try {
      make(i);
    } catch (...) {
      // Kept for waitAll(), which rethrows it once no hash is in the making; the account is
      // released like the others.
    }
    lock.lock();
  }
}

void PendingPasswords::waitAll() {
  std::unique_lock lock(mu_);
  makeUnclaimed(lock);
  // After draining the unclaimed accounts, this still waits for hashes that waitFor callers are
  // making on their own threads.
  changed_.wait(lock, [&] {
    for (State s : state_) {
      if (s != State::Done) return false;
    }
    return true;
  });
  if (failure_) std::rethrow_exception(failure_);
}

bool PendingPasswords::pending(const std::string& id) {
  std::lock_guard lock(mu_);
  for (std::size_t i = 0; i < accounts_.size(); ++i) {
    if (accounts_[i].id == id) return state_[i] != State::Done;
  }
  return false;
}

}  // namespace devcloud
