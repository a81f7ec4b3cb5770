// The serving task of start-up: a server whose accepting fails for good (a broken listener, not a
// shortage of descriptors) must not leave the process alive without it. The listener is broken
// here by shutting it down under the running task, which fails its accept as a dead socket would.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "app/startup.h"
#include "net/http_server.h"
#include "support/raw_http.h"
#include "unit/update/log_capture.h"

namespace {

using namespace std::chrono_literals;

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TEST(ServingTask, serverThatStopsForGoodIsLoggedAndEndsTheProcessNonZero) {
  testing_support::LogCapture log;
  net::Router router;
  router.handle("/ok", [](net::Exchange& ex) { ex.respond(net::Response{200, {}, "fine"}); });
  std::string error;
  auto listener = platform::listenTcp("127.0.0.1", 0, true, &error);
  ASSERT_TRUE(listener) << error;
  const auto port = listener->port();
  net::GateConfig gates;
  gates.port = port;
  net::HttpServer server(router, gates);

  std::promise<int> exited;
  auto exitStatus = exited.get_future();
  std::thread task([&] { app::runServingTask(server, *listener, [&](int status) { exited.set_value(status); }); });

  auto answer = testing_support::request(port, "GET", "/ok");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(exitStatus.wait_for(0s), std::future_status::timeout) << "ended while serving";

  listener->shutdown();
  ASSERT_EQ(exitStatus.wait_for(10s), std::future_status::ready) << "the task lived on without its server";
  EXPECT_EQ(exitStatus.get(), app::kServerStoppedExitStatus);
  EXPECT_NE(app::kServerStoppedExitStatus, 0);
  task.join();

  const auto lines = log.messages();
  ASSERT_GE(lines.size(), 2u);
  // The stop line first, as it always read, with the accept's error; then why the process ends.
  EXPECT_TRUE(startsWith(lines[lines.size() - 2], "Local server stopped: ")) << lines[lines.size() - 2];
  EXPECT_NE(lines[lines.size() - 2], "Local server stopped: ");
  EXPECT_TRUE(startsWith(lines.back(), "[Local Server] ")) << lines.back();
  server.stop(*listener);
}
