// Accounts whose password hash is still being made. A fresh database's accounts are written before
// their slow hashes exist, so the server answers from the start; the hashes are made one after the
// other on a thread of their own, and a login of such an account waits for its hash instead of being
// refused. A login whose hash is not begun yet makes it itself, so it waits for one hash at most.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devcloud/auth/passwords.h"

namespace devcloud {

class PendingPasswords {
 public:
  struct Account {
    std::string id;
    std::string password;
  };
  // Stores one account's new hash (on whichever thread made it).
  using Store = std::function<void(const std::string& id, const std::string& hash)>;

  PendingPasswords() = default;
  // Waits for the background thread, so nothing it uses is torn down under it.
  ~PendingPasswords();
  PendingPasswords(const PendingPasswords&) = delete;
  PendingPasswords& operator=(const PendingPasswords&) = delete;

  // Marks the accounts pending and starts making their hashes, in the order given, on a thread of
  // its own. Called once.
  void start(std::vector<Account> accounts, const PasswordCost& cost, Store store);

  // Returns once the account has no hash in the making: at once for every other account. Makes the
  // account's hash on the calling thread when no one has begun it; rethrows what that threw.
  void waitFor(const std::string& id);

  // Returns once every hash is stored, helping with those not begun yet; rethrows the first failure
  // of any thread. A failed account is no longer pending: its login finds no hash and is refused.
  void waitAll();

  [[nodiscard]] bool pending(const std::string& id);

 private:
  enum class State { Waiting, Making, Done };
  // Makes and stores the hash of account i, which the caller has just claimed.
  void make(std::size_t i);
  // The index of the next account no one has begun, claimed for the caller; npos when none is left.
  std::size_t claimNext(std::unique_lock<std::mutex>& lock);
  // Makes every hash no one has started yet, one after another; `lock` held between them.
  void makeUnclaimed(std::unique_lock<std::mutex>& lock);

  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Account> accounts_;
  std::vector<State> state_;
  PasswordCost cost_;
  Store store_;
  std::exception_ptr failure_;
  std::thread worker_;
};

}  // namespace devcloud
