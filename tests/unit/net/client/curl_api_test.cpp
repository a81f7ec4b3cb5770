// libcurl loaded on demand and unloaded when idle: holds keep it, hooks run before it goes, and
// holds taken from many threads while it comes and goes never meet an unloaded library.
#ifndef _WIN32
#include "net/client/curl_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Each test starts with the library unloaded and the usual release delay, and leaves it so.
class CurlLibrary : public ::testing::Test {
 protected:
  // releaseCurlIfIdle returns true only when the library ends up unloaded. A hold leaked by an
  // earlier test therefore fails here.
  void SetUp() override { ASSERT_TRUE(net::releaseCurlIfIdle()); }
  void TearDown() override {
    // Restores the default delay a test may have shortened, before the final release.
    net::setCurlIdleRelease(net::kCurlIdleRelease);
    EXPECT_TRUE(net::releaseCurlIfIdle());
  }
};

// Polls every 5 ms for the idle release to unload the library, returning false once the time
// within has passed.
bool waitUntilUnloaded(std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (net::curlLoaded()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST_F(CurlLibrary, aHoldLoadsItAndKeepsItUntilItEnds) {
  EXPECT_FALSE(net::curlLoaded());
  // Each load raises curlLoadCount by one, so reloads are counted against this figure.
  const int loadsBefore = net::curlLoadCount();
  {
    const net::CurlHold hold;
    EXPECT_TRUE(net::curlLoaded());
    EXPECT_EQ(net::curlLoadCount(), loadsBefore + 1);
    CURL* h = net::curlApi().easy_init();
    ASSERT_NE(h, nullptr);
    net::curlApi().easy_cleanup(h);
    // A release is refused and reports false while any hold is alive.
    EXPECT_FALSE(net::releaseCurlIfIdle()) << "unloaded under a hold";
    EXPECT_TRUE(net::curlLoaded());
  }
  // Ending a hold does not unload by itself. Only an explicit release, or the idle delay passing,
  // does.
  EXPECT_TRUE(net::curlLoaded()) << "the release delay has not passed";
  EXPECT_TRUE(net::releaseCurlIfIdle());
  EXPECT_FALSE(net::curlLoaded());

  // Loaded again by the next hold, and usable.
  const net::CurlHold again;
  EXPECT_EQ(net::curlLoadCount(), loadsBefore + 2);
  EXPECT_STREQ(net::curlApi().easy_strerror(CURLE_OK), "No error");
}

TEST_F(CurlLibrary, unloadsOnItsOwnOnceIdleForTheReleaseDelay) {
  net::setCurlIdleRelease(30ms);
  { const net::CurlHold hold; }
  EXPECT_TRUE(waitUntilUnloaded(3s));

  // A hold that lasts longer than the delay keeps it loaded for its whole life.
  {
    const net::CurlHold hold;
    // Four times the 30 ms delay, to show the idle clock does not run while a hold lives.
    std::this_thread::sleep_for(120ms);
    EXPECT_TRUE(net::curlLoaded());
  }
  EXPECT_TRUE(waitUntilUnloaded(3s));
}

TEST_F(CurlLibrary, hooksRunBeforeTheUnloadWhileTheyAreRegistered) {
  int ran = 0;
  bool loadedInHook = false;
  {
    const net::CurlUnloadHook hook([&] {
      ++ran;
      // easy_cleanup still being set inside the hook shows the hook runs before the function table
      // is cleared.
      loadedInHook = net::curlApi().easy_cleanup != nullptr;
    });
    { const net::CurlHold hold; }
    EXPECT_TRUE(net::releaseCurlIfIdle());
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(loadedInHook) << "the hook must still be able to clean up libcurl objects";
    // With the library already gone, a second release must not run the hooks again.
    EXPECT_TRUE(net::releaseCurlIfIdle());
    EXPECT_EQ(ran, 1) << "nothing loaded, nothing to unload";
  }
  { const net::CurlHold hold; }
  EXPECT_TRUE(net::releaseCurlIfIdle());
  EXPECT_EQ(ran, 1) << "a hook runs no more once it is gone";
}

TEST_F(CurlLibrary, aReleaseWhenQuietLeavesItToCallsThatKeepComing) {
  { const net::CurlHold hold; }
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop) {
      { const net::CurlHold hold; }
      std::this_thread::sleep_for(2ms);
    }
  });
  // The busy thread takes a hold every 2 ms, so 50 quiet milliseconds never come. The call returns
  // false and leaves the library loaded.
  EXPECT_FALSE(net::releaseCurlWhenQuiet(50ms)) << "unloaded between the calls of a busy caller";
  EXPECT_TRUE(net::curlLoaded());
  stop = true;
  busy.join();
  EXPECT_TRUE(net::releaseCurlWhenQuiet(20ms));
  EXPECT_FALSE(net::curlLoaded());
}

TEST_F(CurlLibrary, holdsFromManyThreadsWhileItIsUnloadedAndLoadedAgain) {
  // With a 1 ms delay and a thread releasing in a loop, the library unloads between holds. Every
  // easy_init under a hold must still succeed, and the load count must rise more than once.
  net::setCurlIdleRelease(1ms);
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  const int loadsBefore = net::curlLoadCount();
  std::vector<std::thread> users;
  for (int i = 0; i < 6; ++i) {
    users.emplace_back([&] {
      for (int n = 0; n < 300; ++n) {
        if (n % 10 == 0) std::this_thread::sleep_for(1ms);  // now and then no hold at all
        const net::CurlHold hold;
        CURL* h = net::curlApi().easy_init();
        if (!h) {
          ++failures;
          continue;
        }
        // The URL is only set and never fetched.
        net::curlApi().easy_setopt(h, CURLOPT_URL, "http://127.0.0.1:1/");
        net::curlApi().easy_cleanup(h);
      }
    });
  }
  std::thread releaser([&] {
    while (!stop) {
      (void)net::releaseCurlIfIdle();
      std::this_thread::yield();
    }
  });
  for (auto& t : users) t.join();
  stop = true;
  releaser.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(net::curlLoadCount(), loadsBefore + 1) << "the library was never unloaded between holds";
}

}  // namespace
#endif
