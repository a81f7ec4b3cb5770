// Cancellation with deadlines, passed down call chains: a cycle's context bounds every account's
// fetch and every HTTP call made for it. Cancelling a context cancels everything derived from it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace util {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // Never ends by itself.
  static Context background();

  [[nodiscard]] Context withCancel() const;
  [[nodiscard]] Context withDeadline(Clock::time_point deadline) const;
  [[nodiscard]] Context withTimeout(Clock::duration timeout) const { return withDeadline(Clock::now() + timeout); }

  // Ends this context and every context derived from it ("cancelled").
  void cancel() const;

  [[nodiscard]] bool done() const;
  // "" while running, else "cancelled" or "time limit reached".
  [[nodiscard]] std::string err() const;
  [[nodiscard]] Clock::time_point deadline() const;

  // Sleeps for `d` or until the context ends; true when the full time passed.
  bool sleepFor(Clock::duration d) const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace util
