// The signer check of a signed build against files that really are signed: the real WinVerifyTrust
// and CryptQueryObject (under Wine in the Windows stage) on copies of Brimvault.exe that
// scripts/test-windows.sh signs with two throwaway certificates. Runs only where that folder is
// named (BRIMVAULT_TEST_SIGNED_DIR); elsewhere it is skipped.
#include <gtest/gtest.h>

#include <map>

#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "support/fake_upstream.h"
#include "unit/update/log_capture.h"
#include "update/installer.h"
#include "update/sha256.h"
#include "update/signature_reader.h"

using testing_support::FakeUpstream;
using testing_support::LogCapture;
using testing_support::UpstreamAnswer;

namespace {

std::string readBytes(const std::string& path) {
  std::string out;
  (void)platform::readFileChunks(path, [&](std::string_view piece) { out += piece; });
  return out;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

class SignedUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = platform::env("BRIMVAULT_TEST_SIGNED_DIR").value_or("");
    if (dir_.empty()) GTEST_SKIP() << "BRIMVAULT_TEST_SIGNED_DIR names no folder of signed files";
    pin_ = trimmed(readBytes(file("pin_a.txt")));
    ASSERT_EQ(pin_.size(), 64u) << file("pin_a.txt");
  }
  std::string file(const char* name) const { return platform::joinPath(dir_, name); }

  std::string dir_;
  std::string pin_;
};

}  // namespace

// What the system's check says about each file, and what the installer makes of it with A pinned.
// The trust status is printed: it is what tells a Windows run from a Wine run.
TEST_F(SignedUpdate, signerDecisionOnRealSignatures) {
  struct Case {
    const char* name;
    update::SignerVerdict verdict;
  };
  const Case cases[] = {
      {"signed_a.exe", update::SignerVerdict::Accepted},
      {"signed_b.exe", update::SignerVerdict::OtherSigner},
      {"unsigned.exe", update::SignerVerdict::Unsigned},
      {"tampered_a.exe", update::SignerVerdict::Invalid},
  };
  for (const auto& c : cases) {
    const update::SignatureFacts facts = update::readSignature(file(c.name));
    ASSERT_TRUE(facts.readable) << c.name << ": " << facts.problem;
    const auto decision = update::decideSigner(facts, {pin_});
    std::printf("  %s: WinVerifyTrust 0x%08lX, signer %s (%s) -> %s\n", c.name,
                static_cast<unsigned long>(facts.trustStatus) & 0xFFFFFFFFul,
                facts.signerSha256.empty() ? "none" : facts.signerSha256.c_str(), facts.signerSubject.c_str(),
                decision.reason.empty() ? "accepted" : decision.reason.c_str());
    EXPECT_EQ(decision.verdict, c.verdict) << c.name << ": " << decision.reason;
  }
}

// The whole install step of a signed build: the cloud serves a file with the announced digest but
// signed by B. Nothing is handed over and the toast says why.
TEST_F(SignedUpdate, otherSignerStopsTheInstallBeforeAnythingIsReplaced) {
  const std::string work = platform::joinPath(dir_, "install");
  ASSERT_TRUE(platform::makeDirs(platform::joinPath(work, "app"), 0755));
  ASSERT_TRUE(platform::makeDirs(platform::joinPath(work, "temp"), 0755));
  const std::string offered = readBytes(file("signed_b.exe"));
  FakeUpstream cloud;
  cloud.answerWith(UpstreamAnswer::fixed(200, {"Content-Type: application/octet-stream"}, offered));

  update::InstallerConfig config = update::InstallerConfig::system(net::makeSystemHttpClient(), cloud.baseUrl());
  config.tempDir = platform::joinPath(work, "temp");
  config.executablePath = [&] { return platform::joinPath(work, "app\\Brimvault.exe"); };
  config.pinnedSigners = {pin_};
  bool started = false;
  bool exited = false;
  config.startScript = [&](const update::UpdaterLaunch&) { return started = true; };
  config.exitProcess = [&](int) { exited = true; };
  update::UpdateState state;
  state.announce("2.3.0", update::sha256Hex(offered));
  ASSERT_TRUE(state.beginUpdate());

  LogCapture log;
  update::applySelfUpdate(update::kDownloadPath, state, config, update::UpdateTimings{});
  const auto lines = log.messages();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("[Updater] Signature check failed: the downloaded file is signed by another signer (", 0), 0u)
      << lines.back();
  EXPECT_FALSE(started);
  EXPECT_FALSE(exited);
  EXPECT_FALSE(platform::pathExists(platform::joinPath(config.tempDir, "brimvault_updater.bat")));
  EXPECT_EQ(state.snapshot().error, "다운로드한 파일의 서명자가 이 프로그램의 서명자와 달라 업데이트를 중단했습니다.");
}
