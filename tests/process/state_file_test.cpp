// The state file of the built executable: where it lives, and that a kill never leaves it half-written.
#include <signal.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "process/process_harness.h"
#include "support/raw_http.h"

using namespace std::chrono_literals;
using testing_support::ProductProcess;
using testing_support::RawClient;
using testing_support::ScratchDir;

namespace {
constexpr unsigned short kPort = 18583;

void save(const std::string& body) {
  auto a = testing_support::request(kPort, "POST", "/api/local/erp-state", {}, body);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->status, 200);
}
}  // namespace

// With only TMPDIR and PATH set, the state file falls back to a Brimvault folder under the
// temporary folder.
TEST(StateFileProcess, withoutAppDataOrHomeTheFileGoesUnderTheTempFolder) {
  ScratchDir dir;
  ProductProcess p(BRIMVAULT_EXE, {{"TMPDIR", dir.path()}, {"PATH", dir.file("bin")}});
  ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
  save("{\"a\":1}");
  EXPECT_EQ(testing_support::readWholeFile(dir.file("Brimvault/workstation_erp_state.json")), "{\"a\":1}");
}

TEST(StateFileProcess, killDuringSaveKeepsAWholeDocument) {
  ScratchDir dir;
  const std::string stateFile = dir.file("appdata/Brimvault/workstation_erp_state.json");
  const std::string before = "{\"version\":\"before\"}";
  // 20 << 20 bytes is 20 MiB of 'n', a body that takes time to send and store.
  const std::string after(20 << 20, 'n');
  // With half the body sent, the save can never be complete, so the file must still hold before.
  // With all of it sent, the kill may land before or after the replace, so either document passes.
  for (bool sendAll : {false, true}) {
    {
      // Scoped to the round, so the process is killed and reaped before the file is read.
      ProductProcess p(BRIMVAULT_EXE,
                       {{"TMPDIR", dir.path()}, {"APPDATA", dir.file("appdata")}, {"PATH", dir.file("bin")}});
      ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
      save(before);
      RawClient c(kPort);
      c.send("POST /api/local/erp-state HTTP/1.1\r\nHost: 127.0.0.1:18583\r\nContent-Length: " +
             std::to_string(after.size()) + "\r\n\r\n");
      c.send(sendAll ? after : after.substr(0, after.size() / 2));
      // SIGKILL right after the sends gives the product no chance to finish or clean up.
      p.kill(SIGKILL);
      p.waitExit(5s);
    }
    const std::string stored = testing_support::readWholeFile(stateFile);
    EXPECT_TRUE(stored == before || stored == after)
        << (sendAll ? "whole body sent" : "half the body sent") << ": " << stored.size() << " bytes";
    if (!sendAll) {
      EXPECT_EQ(stored, before);
    }
  }
}
