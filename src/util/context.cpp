/*
 * Each Context shares a State holding a cancel flag, a deadline and weak links to its children.
 * Deriving a context registers the child with its parent, and cancelling walks that tree downward.
 * The condition variable wakes sleepFor as soon as a cancel reaches its state, and a child's
 * deadline is never later than its parent's.
 */
#include "util/context.h"

namespace util {

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  bool cancelled = false;
  Clock::time_point deadline = Clock::time_point::max();
  std::vector<std::weak_ptr<State>> children;

  void cancelTree() {
    std::vector<std::weak_ptr<State>> kids;
    {
      std::lock_guard lock(mu);
      if (cancelled) return;
      cancelled = true;
      // Children are taken out under the lock and cancelled after it is released, so no two
      // states' mutexes are held at once; the cancelled check makes a second cancel do nothing.
      kids.swap(children);
    }
    cv.notify_all();
    for (auto& k : kids) {
      if (auto child = k.lock()) child->cancelTree();
    }
  }
};

Context Context::background() { return Context(std::make_shared<State>()); }

Context Context::withDeadline(Clock::time_point deadline) const {
  auto child = std::make_shared<State>();
  bool parentCancelled;
  {
    std::lock_guard lock(state_->mu);
    child->deadline = std::min(deadline, state_->deadline);
    parentCancelled = state_->cancelled;
    if (!parentCancelled) {
      // Forget children that are gone, so a long-lived parent does not grow without bound.
      std::erase_if(state_->children, [](const std::weak_ptr<State>& w) { return w.expired(); });
      state_->children.push_back(child);
    }
  }
  // A child of a cancelled parent is never registered, so it is marked here directly; nothing else
  // holds it yet, so no lock is needed.
  if (parentCancelled) child->cancelled = true;
  return Context(child);
}

Context Context::withCancel() const { return withDeadline(Clock::time_point::max()); }

void Context::cancel() const { state_->cancelTree(); }

bool Context::done() const {
  std::lock_guard lock(state_->mu);
  return state_->cancelled || Clock::now() >= state_->deadline;
}

std::string Context::err() const {
  std::lock_guard lock(state_->mu);
  if (state_->cancelled) return "cancelled";
  if (Clock::now() >= state_->deadline) return "time limit reached";
  return "";
}

Context::Clock::time_point Context::deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

bool Context::sleepFor(Clock::duration d) const {
  const auto until = Clock::now() + d;
  std::unique_lock lock(state_->mu);
  const auto wakeAt = std::min(until, state_->deadline);
  state_->cv.wait_until(lock, wakeAt, [&] { return state_->cancelled; });
  // True only when the wait reached the requested time; a cancel, or a deadline earlier than
  // until, gives false.
  return !state_->cancelled && Clock::now() >= until && until <= state_->deadline;
}

}  // namespace util
