// Accounts whose password hash is still being made. A fresh database's accounts are written before
// their slow hashes exist, so the server answers from the start; a login of such an account waits
// here until its hash is stored instead of being refused.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace devcloud {

class PendingPasswords {
 public:
  PendingPasswords() = default;
  // Waits for the background work, so nothing it uses is torn down under it.
  ~PendingPasswords();
  PendingPasswords(const PendingPasswords&) = delete;
  PendingPasswords& operator=(const PendingPasswords&) = delete;

  // Marks the accounts pending and runs `work` on a thread of its own; `work` calls done() for each
  // account whose hash it stored. When `work` ends, by return or by throwing, every account still
  // pending is released, so no login waits for a hash that will never come. Called once.
  void start(const std::vector<std::string>& ids, std::function<void(PendingPasswords&)> work);
  void done(const std::string& id);

  // Returns once the account has no hash in the making: at once for every other account.
  void waitFor(const std::string& id);

  [[nodiscard]] bool pending(const std::string& id);

 private:
  void releaseAll();

  std::mutex mu_;
  std::condition_variable changed_;
  std::set<std::string> pending_;
  std::thread worker_;
};

}  // namespace devcloud
