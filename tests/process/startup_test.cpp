// The built executable: banner and log format, single instance, exit statuses, crash handler.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/socket.h"
#include "process/process_harness.h"
#include "support/raw_http.h"
#include "util/strings.h"

using namespace std::chrono_literals;
using testing_support::ProductProcess;
using testing_support::ScratchDir;

namespace {

// The fixed port the product listens on; the expected log lines below spell it out as 18583.
constexpr unsigned short kPort = 18583;
// The banner's rule is a line of 65 '=' signs.
const std::string kRule(65, '=');

// TMPDIR and HOME point at the scratch folder, where the log file appears. PATH names the bin
// subfolder, which exists only when a test creates it, so only a test that writes a browser script
// there gives the product one to find.
std::map<std::string, std::string> envFor(const ScratchDir& dir) {
  return {{"TMPDIR", dir.path()}, {"APPDATA", dir.file("appdata")}, {"PATH", dir.file("bin")}, {"HOME", dir.path()}};
}

// Log lines with their "YYYY/MM/DD HH:MM:SS " prefix removed; fails the test on a malformed prefix.
std::vector<std::string> logMessages(const std::string& log) {
  static const std::regex prefix(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < log.size()) {
    auto eol = log.find('\n', pos);
    std::string line = log.substr(pos, eol - pos);
    // The last line may lack a newline: find gives npos, substr takes the rest and pos jumps to
    // the end, so no empty trailing line is added.
    pos = eol == std::string::npos ? log.size() : eol + 1;
    EXPECT_TRUE(std::regex_search(line, prefix)) << "line without date and time: " << line;
    // The prefix is 20 characters: 10 for the date, 8 for the time and two spaces. Shorter lines
    // are kept whole so the mismatch shows.
    out.push_back(line.size() >= 20 ? line.substr(20) : line);
  }
  return out;
}

// The collector worker's three start lines, written between the banner and the window line.
std::vector<std::string> workerStartLines() {
  return {"[PC-Worker] Brimvault 로컬 쇼핑몰 API 수집 엔진 가동 (기본 모드: 🟡 가상 테스트 모드)",
          "[PC-Worker] 설계 준수: 중앙 서버가 아닌 직원 PC의 로컬 네트워크(사무실 IP)를 통해 각 몰 API에 직접 "
          "접근합니다.",
          "[PC-Worker] 안전 보장: 가상 테스트 모드에서는 주문·CS·반품·환불 조회 수집만 수행하며, 쇼핑몰 및 서버의 "
          "실제 재고 변동이 100% 차단됩니다."};
}

// The lines of the first collection cycle may land anywhere after start-up; they are not start-up's.
std::vector<std::string> withoutCycleLines(std::vector<std::string> lines) {
  const auto start = workerStartLines();
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&](const std::string& l) {
                               // rfind at position 0 is a prefix test, so a worker line is dropped
                               // unless it is one of the three start lines.
                               return l.rfind("[PC-Worker] ", 0) == 0 &&
                                      std::find(start.begin(), start.end(), l) == start.end();
                             }),
              lines.end());
  return lines;
}

std::vector<std::string> banner() {
  return {kRule, "   Brimvault Windows WorkStation Client v2.2.0 (windows/amd64)",
          "   직원 출근 업무 및 바코드 송장 처리 데스크탑 시스템", kRule};
}

// Re-reads the whole file every 20 ms until the text appears; a file not yet created reads as
// empty.
bool waitForLogLine(const std::string& path, const std::string& text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (testing_support::readWholeFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace

TEST(Startup, freePortGivesBannerThenWindowLineAndServes) {
  ScratchDir dir;
  ProductProcess p(BRIMVAULT_EXE, envFor(dir));
  ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
  const std::string logPath = dir.file("brimvault_client_debug.log");
  // The port opens before start-up finishes logging; waiting for the last expected line makes the
  // log complete before it is compared.
  ASSERT_TRUE(waitForLogLine(logPath, "Launching in default browser...", 15s));
  auto lines = withoutCycleLines(logMessages(testing_support::readWholeFile(logPath)));
  std::vector<std::string> expected = banner();
  for (auto& line : workerStartLines()) expected.push_back(line);
  expected.push_back("Opening Brimvault WorkStation Desktop Window (http://127.0.0.1:18583)...");
  expected.push_back("Launching in default browser...");
  EXPECT_EQ(lines, expected);

  auto answer = testing_support::request(kPort, "GET", "/api/local/version");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST(Startup, secondInstanceRetriesFourTimesThenExitsZero) {
  ScratchDir dir;
  ProductProcess first(BRIMVAULT_EXE, envFor(dir));
  ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));

  // Timed from just before the second spawn, so the bound below covers its whole run.
  auto started = std::chrono::steady_clock::now();
  ProductProcess second(BRIMVAULT_EXE, envFor(dir));
  EXPECT_EQ(second.waitExit(20s), 0);
  // Four binding attempts must together take at least 3.2 s; an instance that gave up without
  // waiting between them would finish sooner.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 3200ms);
  EXPECT_TRUE(first.running());

  // The second instance's lines follow the first one's in the same file.
  auto lines = withoutCycleLines(logMessages(testing_support::readWholeFile(dir.file("brimvault_client_debug.log"))));
  // Searching from the end finds the last banner title, which is the second instance's when it
  // wrote one; index 1 holds the first instance's title.
  auto secondBanner = std::find(lines.rbegin(), lines.rend(), banner()[1]);
  ASSERT_NE(secondBanner.base() - 1, lines.begin() + 1) << "the second instance wrote no banner";
  // banner()[1] is the title and base() points at the tagline after it, so base()+1 starts the
  // tail at the closing rule.
  std::vector<std::string> tail(secondBanner.base() + 1, lines.end());
  // The first instance may log its browser line in between, so that line is dropped.
  tail.erase(std::remove_if(tail.begin(), tail.end(),
                            [](const std::string& l) { return l == "Launching in default browser..."; }),
             tail.end());
  // The closing rule, four attempt lines and the port-in-use line make six.
  ASSERT_EQ(tail.size(), 6u);
  EXPECT_EQ(tail[0], kRule);
  for (int attempt = 1; attempt <= 4; ++attempt) {
    EXPECT_EQ(tail[static_cast<std::size_t>(attempt)],
              util::format("[Port Binding] 시도 %d: 포트 18583 바인딩 대기 중... "
                           "(listen tcp 127.0.0.1:18583: bind: address already in use)",
                           attempt));
  }
  EXPECT_EQ(tail[5], "Brimvault 포트 18583가 사용 중입니다. 기존 창을 활성화합니다.");
}

TEST(Startup, portFreedDuringRetriesStartsNormally) {
  ScratchDir dir;
  std::string error;
  auto holder = platform::listenTcp("127.0.0.1", kPort, true, &error);
  ASSERT_TRUE(holder) << error;
  ProductProcess p(BRIMVAULT_EXE, envFor(dir));
  const std::string logPath = dir.file("brimvault_client_debug.log");
  // The product has found the port taken at least once before the holder releases it.
  ASSERT_TRUE(waitForLogLine(logPath, "[Port Binding] 시도 1:", 15s));
  holder.reset();
  ASSERT_TRUE(waitForLogLine(logPath, "Opening Brimvault WorkStation Desktop Window", 15s));
  auto log = testing_support::readWholeFile(logPath);
  // The port is released after the first attempt, so it must be bound before a third one.
  EXPECT_EQ(log.find("[Port Binding] 시도 3:"), std::string::npos);
  EXPECT_EQ(log.find("사용 중입니다"), std::string::npos);
  EXPECT_TRUE(p.running());
}

TEST(Startup, portHeldByAnotherProgramIsAFailedStartThatSaysWhy) {
  // Not an instance of ours (it never answers the version route): after the usual attempts and the
  // port-in-use line, the start says that it failed and why (on Windows also in a message box).
  ScratchDir dir;
  std::string error;
  auto holder = platform::listenTcp("127.0.0.1", kPort, true, &error);
  ASSERT_TRUE(holder) << error;
  ProductProcess p(BRIMVAULT_EXE, envFor(dir));
  // A plain listener holding the port stands in for another program; the start still ends with
  // status 0.
  EXPECT_EQ(p.waitExit(20s), 0);
  auto lines = logMessages(testing_support::readWholeFile(dir.file("brimvault_client_debug.log")));
  ASSERT_GE(lines.size(), 2u);
  // The port-in-use line comes second to last, followed by the failure line that names the bind
  // error.
  EXPECT_EQ(lines[lines.size() - 2], "Brimvault 포트 18583가 사용 중입니다. 기존 창을 활성화합니다.");
  EXPECT_TRUE(util::startsWith(lines.back(), "Brimvault WorkStation을 시작하지 못했습니다: 포트 18583을(를) 다른 프로그램"))
      << lines.back();
  EXPECT_NE(lines.back().find("(listen tcp 127.0.0.1:18583: bind: address already in use)"), std::string::npos)
      << lines.back();
}

TEST(Startup, logThatCannotBeOpenedStillServes) {
  ScratchDir dir;
  // A folder in the log file's place cannot be opened for writing, even by root.
  std::filesystem::create_directory(dir.file("brimvault_client_debug.log"));
  ProductProcess p(BRIMVAULT_EXE, envFor(dir));
  ASSERT_TRUE(testing_support::waitForPort(kPort, 15s));
  auto answer = testing_support::request(kPort, "GET", "/api/local/version");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // The lines went to standard error instead, which a windowed program does not show.
  EXPECT_NE(testing_support::readWholeFile(p.stderrPath()).find("Opening Brimvault WorkStation Desktop Window"),
            std::string::npos);
}

TEST(Startup, missingFrontEndTreeExitsOne) {
  ScratchDir dir;
  ProductProcess p(BRIMVAULT_WITHOUT_UI_EXE, envFor(dir));
  // A build without the front-end files must exit with status 1 and log both the loader error and
  // the user-facing failure line.
  EXPECT_EQ(p.waitExit(10s), 1);
  auto log = testing_support::readWholeFile(dir.file("brimvault_client_debug.log"));
  EXPECT_NE(log.find("Fatal: Failed to load embedded UI: "), std::string::npos) << log;
  EXPECT_NE(log.find("Brimvault WorkStation을 시작하지 못했습니다: 프로그램의 화면 파일이 없습니다"), std::string::npos)
      << log;
}

TEST(Startup, faultInMainTaskIsLoggedAndExitsZero) {
  ScratchDir dir;
  ProductProcess p(BRIMVAULT_FAULTING_EXE, envFor(dir));
  // The faulting build's start-up fault is caught: the record is logged and the process exits with
  // 0, not a signal status.
  EXPECT_EQ(p.waitExit(10s), 0);
  auto log = testing_support::readWholeFile(dir.file("brimvault_client_debug.log"));
  auto at = log.find("[FATAL PANIC RECOVERED] planted start-up fault\n");
  ASSERT_NE(at, std::string::npos) << log;
  // The record's first line carries the date and time; the stack trace follows on its own lines.
  EXPECT_TRUE(std::regex_search(log.substr(at - 20, 20), std::regex(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} $)")));
  // The message line is 47 bytes with its newline, so size > at + 60 requires more than 13 further
  // bytes, the start of the stack trace.
  EXPECT_GT(log.size(), at + 60);
}

TEST(Startup, opensTheAppWindowWithABrowserFoundOnPath) {
  ScratchDir dir;
  // bin is the folder that envFor puts on PATH.
  std::filesystem::create_directory(dir.file("bin"));
  // A stand-in browser that writes down its arguments, one a line.
  testing_support::writeWholeFile(dir.file("bin/chromium"),
                                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                      dir.file("browser-args.txt") + "\"\n",
                                  0755);
  ProductProcess p(BRIMVAULT_EXE, envFor(dir));
  const std::string logPath = dir.file("brimvault_client_debug.log");
  ASSERT_TRUE(waitForLogLine(logPath, "Brimvault Native Desktop Window launched successfully.", 15s));
  std::string args;
  // The script runs after the log line, so its output file is polled for up to 300 × 10 ms = 3 s.
  for (int i = 0; i < 300 && args.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    args = testing_support::readWholeFile(dir.file("browser-args.txt"));
  }
  // The app URL carries kPort, and the profile folder lies under the scratch folder.
  EXPECT_EQ(args, "--app=http://127.0.0.1:18583\n--window-size=1540,940\n--user-data-dir=" + dir.path() +
                      "/brimvault_edge_profile\n--disable-extensions\n--disable-background-timer-throttling\n"
                      "--disable-backgrounding-occluded-windows\n--disable-renderer-backgrounding\n");
  // A browser found on PATH replaces the default-browser fallback line.
  EXPECT_EQ(testing_support::readWholeFile(logPath).find("Launching in default browser..."), std::string::npos);
}
