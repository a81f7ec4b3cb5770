// The bounded runner of per-account tasks and the one-slot trigger queue.
#include "worker/collection_pool.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "worker/trigger_slot.h"

using namespace std::chrono_literals;

TEST(CollectionPool, neverMoreThanTheSlotsAtOnceAndEveryTaskRuns) {
  for (const std::size_t count : {0u, 1u, 5u, 25u, 60u}) {
    std::atomic<int> running{0}, most{0};
    std::mutex mu;
    std::multiset<std::size_t> ran;
    worker::runWithSlots(count, 4, util::Context::background(), [&](std::size_t i) {
      const int now = ++running;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(2ms);
      --running;
      std::lock_guard lock(mu);
      ran.insert(i);
    });
    EXPECT_LE(most.load(), 4) << count;
    ASSERT_EQ(ran.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(ran.count(i), 1u) << count << " tasks, task " << i;
  }
}

TEST(CollectionPool, tasksOverlapUpToTheSlots) {
  // Each task waits until all four are running at once: a pool that ran one task at a time would
  // leave every task waiting out its limit.
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  std::atomic<int> metTheOthers{0};
  worker::runWithSlots(4, 4, util::Context::background(), [&](std::size_t) {
    std::unique_lock lock(mu);
    ++arrived;
    cv.notify_all();
    if (cv.wait_for(lock, 5s, [&] { return arrived == 4; })) ++metTheOthers;
  });
  EXPECT_EQ(metTheOthers.load(), 4);
}

TEST(CollectionPool, faultsAreSwallowedAndCancelledTurnsSkipped) {
  std::atomic<int> ran{0};
  worker::runWithSlots(10, 2, util::Context::background(), [&](std::size_t i) {
    ++ran;
    if (i % 2 == 0) throw std::runtime_error("fault");
  });
  EXPECT_EQ(ran, 10);

  // One slot: the first task cancels the context; every later turn is skipped without running.
  auto ctx = util::Context::background().withCancel();
  std::atomic<int> started{0};
  worker::runWithSlots(5, 1, ctx, [&](std::size_t) {
    ++started;
    ctx.cancel();
  });
  EXPECT_EQ(started, 1);
}

TEST(TriggerSlot, holdsOneSignalAndWakesOnTimerSignalOrStop) {
  worker::TriggerSlot slot;
  using Wake = worker::TriggerSlot::Wake;
  const auto soon = [] { return worker::TriggerSlot::Clock::now() + 5ms; };
  EXPECT_EQ(slot.waitAndTake(soon()), Wake::Timer);
  EXPECT_TRUE(slot.offer());
  EXPECT_FALSE(slot.offer());
  // A signal waiting when the timer has already run out is taken, and only once.
  EXPECT_EQ(slot.waitAndTake(worker::TriggerSlot::Clock::now() - 1s), Wake::Signal);
  EXPECT_EQ(slot.waitAndTake(soon()), Wake::Timer);
  EXPECT_TRUE(slot.offer());

  std::thread offerer([&] {
    std::this_thread::sleep_for(5ms);
    slot.stop();
  });
  EXPECT_EQ(slot.waitAndTake(std::nullopt), Wake::Signal);
  EXPECT_EQ(slot.waitAndTake(std::nullopt), Wake::Stopped);  // an endless wait ends only by stop
  offerer.join();
}
