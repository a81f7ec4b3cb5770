/*
 * Checks util::Context. Cancelling a context reaches every context derived from it but never its
 * parent, and a child's deadline is capped by its parent's. sleepFor returns false when the
 * context ends first and true when the full time passes.
 */
#include "util/context.h"

#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Context, cancelReachesEveryDescendantButNotTheParent) {
  auto root = util::Context::background();
  auto cycle = root.withCancel();
  // A timeout context derived from a cancellable one still ends with it; the one-hour limit plays
  // no part.
  auto mall = cycle.withTimeout(1h);
  auto call = mall.withCancel();
  cycle.cancel();
  for (const auto* c : {&cycle, &mall, &call}) {
    EXPECT_TRUE(c->done());
    EXPECT_EQ(c->err(), "cancelled");
  }
  EXPECT_FALSE(root.done());
  EXPECT_EQ(root.err(), "");
  // A context derived after the cancel starts out cancelled.
  EXPECT_TRUE(cycle.withTimeout(1h).done());
}

TEST(Context, childDeadlineNeverOutlivesItsParent) {
  auto parent = util::Context::background().withTimeout(20ms);
  auto child = parent.withTimeout(1h);
  EXPECT_EQ(child.deadline(), parent.deadline());
  // The inherited 20ms deadline ends the hour's sleep early, so it returns false and err names the
  // time limit, not a cancel.
  EXPECT_FALSE(child.sleepFor(1h));
  EXPECT_TRUE(child.done());
  EXPECT_EQ(child.err(), "time limit reached");
}

TEST(Context, sleepEndsEarlyOnCancel) {
  auto ctx = util::Context::background().withCancel();
  std::thread canceller([&] {
    std::this_thread::sleep_for(10ms);
    ctx.cancel();
  });
  EXPECT_FALSE(ctx.sleepFor(1h));
  canceller.join();
  // A background context never ends, so its short sleep completes and returns true.
  EXPECT_TRUE(util::Context::background().sleepFor(1ms));
}
