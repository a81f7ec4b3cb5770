// The state file under hostile conditions: who may read it, saves that are too large, and the
// product killed at random moments while it saves.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "process/process_harness.h"
#include "support/raw_http.h"

using namespace std::chrono_literals;
using testing_support::ProductProcess;
using testing_support::RawClient;
using testing_support::ScratchDir;

namespace {
constexpr unsigned short kPort = 18583;
constexpr std::size_t kLimit = std::size_t{32} << 20;

std::map<std::string, std::string> productEnv(const ScratchDir& dir) {
  return {{"TMPDIR", dir.path()}, {"APPDATA", dir.file("appdata")}, {"PATH", dir.file("bin")}};
}

int permissionBits(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Save number n: a JSON object whose size varies with n, so a torn or mixed file cannot pass for
// any of them.
std::string document(int n) {
  const std::size_t pad = 4 * 1024 + static_cast<std::size_t>(n % 7) * 16 * 1024;
  return "{\"n\":" + std::to_string(n) + ",\"pad\":\"" + std::string(pad, static_cast<char>('a' + n % 26)) + "\"}";
}

// The save number a stored document claims, or -1.
int claimedNumber(const std::string& stored) {
  const std::string prefix = "{\"n\":";
  if (stored.compare(0, prefix.size(), prefix) != 0) return -1;
  try {
    return std::stoi(stored.substr(prefix.size(), 12));
  } catch (const std::exception&) {
    return -1;
  }
}
}  // namespace

TEST(StateFileGuard, folderAndFileAreForThisUserOnly) {
  ScratchDir dir;
  const std::string folder = dir.file("appdata/Brimvault");
  const std::string stateFile = folder + "/workstation_erp_state.json";
  ProductProcess p(BRIMVAULT_EXE, productEnv(dir));
  ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
  // The port is bound before the routes (and the folder) are made; an answer means they are there.
  ASSERT_TRUE(testing_support::request(kPort, "GET", "/api/local/erp-state"));
  EXPECT_EQ(permissionBits(folder), 0700);

  // A temporary file left readable by an interrupted save must not carry its bits into the new file.
  testing_support::writeWholeFile(stateFile + ".tmp", "{\"left\":1}", 0644);
  auto a = testing_support::request(kPort, "POST", "/api/local/erp-state", {}, "{\"a\":1}");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->status, 200);
  EXPECT_EQ(permissionBits(stateFile), 0600);
  EXPECT_EQ(testing_support::readWholeFile(stateFile), "{\"a\":1}");
  EXPECT_FALSE(std::filesystem::exists(stateFile + ".tmp"));

  // A file from an earlier version (0644) becomes 0600 with the next save.
  ::chmod(stateFile.c_str(), 0644);
  a = testing_support::request(kPort, "POST", "/api/local/erp-state", {}, "{\"a\":2}");
  ASSERT_TRUE(a);
  EXPECT_EQ(permissionBits(stateFile), 0600);
}

TEST(StateFileGuard, savesOverTheLimitAreRefusedAndChangeNothing) {
  ScratchDir dir;
  const std::string stateFile = dir.file("appdata/Brimvault/workstation_erp_state.json");
  ProductProcess p(BRIMVAULT_EXE, productEnv(dir));
  ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
  auto a = testing_support::request(kPort, "POST", "/api/local/erp-state", {}, "{\"kept\":true}");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->status, 200);

  {  // A declared length over the limit: refused from the head alone, nothing of the body needed.
    RawClient c(kPort);
    c.send("POST /api/local/erp-state HTTP/1.1\r\nHost: 127.0.0.1:18583\r\nContent-Type: application/json\r\n"
           "Expect: 100-continue\r\nContent-Length: " +
           std::to_string(300u << 20) + "\r\n\r\n");
    auto answer = c.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
    EXPECT_EQ(answer->body, "{\"error\":\"too large\"}\n");
    EXPECT_TRUE(c.closedByPeer());
  }
  {  // A chunked body is counted as it arrives and refused once it passes the limit.
    RawClient c(kPort);
    c.send("POST /api/local/erp-state HTTP/1.1\r\nHost: 127.0.0.1:18583\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string piece(1 << 20, 'x');
    const std::string chunk = "100000\r\n" + piece + "\r\n";
    for (std::size_t sent = 0; sent <= kLimit && c.send(chunk); sent += piece.size()) {
    }
    auto answer = c.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
  }
  EXPECT_EQ(testing_support::readWholeFile(stateFile), "{\"kept\":true}");
  a = testing_support::request(kPort, "GET", "/api/local/erp-state");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->body, "{\"kept\":true}");
}

// 1,000 saves sent back to back, with a kill -9 at a random moment among them: after a random number
// of answered saves (0 to 14), a random pause of up to a few milliseconds lands the kill before, in
// or after the next save's write, flush or rename. The product is started again only after a kill,
// so the run stays within about half a minute on a small, busy machine with well over a hundred kills.
TEST(StateFileGuard, killedAtRandomMomentsDuringSavesTheFileIsAlwaysOneWholeDocument) {
  constexpr int kSaves = 1000;
  ScratchDir dir;
  const std::string stateFile = dir.file("appdata/Brimvault/workstation_erp_state.json");
  std::mt19937 random(20261216);
  int stored = -1;  // the save the file holds (-1: none yet)
  int sent = 0;
  int kills = 0;
  int landedUnanswered = 0;  // kills after the in-flight save had replaced the file
  int lostInFlight = 0;      // kills before it had
  while (stored + 1 < kSaves) {
    ProductProcess p(BRIMVAULT_EXE, productEnv(dir));
    ASSERT_TRUE(testing_support::waitForPort(kPort, 15s)) << "kill " << kills;
    // After every restart the product serves the one whole document the file holds.
    auto read = testing_support::request(kPort, "GET", "/api/local/erp-state");
    ASSERT_TRUE(read) << "kill " << kills;
    ASSERT_EQ(read->body, stored < 0 ? std::string("{}") : document(stored)) << "kill " << kills;

    std::atomic<int> acknowledged{stored};  // the last save answered 200
    std::atomic<int> inFlight{-1};
    std::atomic<int> sentNow{0};
    std::thread saver([&] {
      for (int n = stored + 1; n < kSaves; ++n) {
        inFlight = n;
        ++sentNow;
        auto a = testing_support::request(kPort, "POST", "/api/local/erp-state", {}, document(n));
        if (!a || a->status != 200) return;  // killed
        acknowledged = n;
      }
    });
    const int wantAnswered = std::min(stored + std::uniform_int_distribution<int>(0, 14)(random), kSaves - 1);
    while (acknowledged < wantAnswered && acknowledged + 1 < kSaves) std::this_thread::sleep_for(50us);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(random)));
    p.kill(SIGKILL);
    ASSERT_NE(p.waitExit(5s), -1);
    saver.join();
    ++kills;
    sent += sentNow;

    const bool exists = std::filesystem::exists(stateFile);
    if (acknowledged < 0 && !exists) continue;  // killed before the first save landed
    const std::string bytes = testing_support::readWholeFile(stateFile);
    const int n = claimedNumber(bytes);
    ASSERT_TRUE(n == acknowledged || n == inFlight)
        << "kill " << kills << ": " << bytes.size() << " bytes claiming save " << n << ", last answered "
        << acknowledged.load() << ", in flight " << inFlight.load();
    ASSERT_EQ(bytes, document(n)) << "kill " << kills << ": save " << n << " is torn";
    if (n != acknowledged) ++landedUnanswered;
    if (inFlight > acknowledged && n == acknowledged) ++lostInFlight;
    // The in-flight save may have landed without its answer; the next round goes on after it.
    stored = n;
  }
  std::cout << "saves landed: " << kSaves << ", saves sent: " << sent << ", kills: " << kills
            << ", in-flight save landed unanswered: " << landedUnanswered << ", in-flight save lost: " << lostInFlight
            << "\n";
}
