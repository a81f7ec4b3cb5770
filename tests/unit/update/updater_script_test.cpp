#include "update/updater_script.h"

#include <algorithm>
#include <array>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> batchLines(const std::string& batch) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < batch.size()) {
    const auto end = batch.find("\r\n", start);
    lines.push_back(batch.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

}  // namespace

TEST(UpdaterBatch, pathsComeFromTheEnvironmentNeverFromTheText) {
  const std::string batch = update::windowsUpdaterBatch();
  const auto lines = batchLines(batch);
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[0], "@echo off");
  for (const char* set : {"set \"NEW=%BRIMVAULT_UPDATE_NEW%\"", "set \"EXE=%BRIMVAULT_UPDATE_EXE%\"",
                          "set \"OLDPID=%BRIMVAULT_UPDATE_OLD_PID%\"", "set \"IMAGE=%BRIMVAULT_UPDATE_IMAGE%\"",
                          "set \"SIGNAL=%BRIMVAULT_UPDATE_SIGNAL%\"", "set \"SYS=%BRIMVAULT_UPDATE_SYSTEM%\""}) {
    EXPECT_LT(indexOf(lines, set), lines.size()) << set;
  }
  EXPECT_LT(indexOf(lines, "\"%SYS%\\chcp.com\" 65001 >nul 2>&1"), lines.size());
  // Every use of a path stands inside quotes, so an expanded & ^ ( ) or blank stays plain text.
  for (const auto& l : lines) {
    for (const char* var : {"%NEW%", "%EXE%", "%STAGED%", "%OLD%", "%SIGNAL%", "%IMAGE%", "%SYS%"}) {
      for (auto at = l.find(var); at != std::string::npos; at = l.find(var, at + 1)) {
        EXPECT_EQ(std::count(l.begin(), l.begin() + static_cast<long>(at), '"') % 2, 1) << l;
      }
    }
    const bool mayHaveParentheses = l.rfind("(goto)", 0) == 0 || l.rfind("for ", 0) == 0;
    if (!mayHaveParentheses) {
      EXPECT_EQ(l.find('('), std::string::npos) << "no ( ) blocks: " << l;
    }
  }
  EXPECT_EQ(batch.substr(batch.size() - 2), "\r\n");
  EXPECT_EQ(std::count(batch.begin(), batch.end(), '\n'), std::count(batch.begin(), batch.end(), '\r'));
}

// The order that keeps a failed replacement harmless: signal first, wait, stage and check the copy,
// rename the old file aside, move the copy in (retried; restoring, also retried, on failure), and
// delete the download only after.
TEST(UpdaterBatch, replacesOnlyAfterACheckedCopyAndDeletesTheDownloadLast) {
  const auto lines = batchLines(update::windowsUpdaterBatch());
  const std::vector<std::string> inOrder{
      "if exist \"%SIGNAL%\\\" goto end",
      "mkdir \"%SIGNAL%\" >nul 2>&1",
      "if errorlevel 1 goto end",
      "\"%SYS%\\tasklist.exe\" /fi \"PID eq %OLDPID%\" /fi \"IMAGENAME eq %IMAGE%\" /nh 2>nul | \"%SYS%\\find.exe\" \" "
      "%OLDPID% \" >nul",
      "if errorlevel 1 goto ended",
      "if %tries%==10 \"%SYS%\\taskkill.exe\" /f /pid %OLDPID% /fi \"IMAGENAME eq %IMAGE%\" >nul 2>&1",
      ":ended",
      "copy /y /b \"%NEW%\" \"%STAGED%\" >nul 2>&1",
      "if not exist \"%STAGED%\" goto failed",
      "if not \"%want%\"==\"%got%\" goto failed",
      "move /y \"%EXE%\" \"%OLD%\" >nul 2>&1",
      "if not exist \"%EXE%\" goto place",
      "if %tries% geq 10 goto failed",
      ":placing",
      "move /y \"%STAGED%\" \"%EXE%\" >nul 2>&1",
      "if exist \"%EXE%\" if not exist \"%STAGED%\" goto done",
      "if %tries% geq 10 goto rollback",
      "goto placing",
      ":restoring",
      "if exist \"%EXE%\" goto failed",
      "move /y \"%OLD%\" \"%EXE%\" >nul 2>&1",
      "if %tries% geq 10 goto lastresort",
      "goto restoring",
      "copy /y /b \"%OLD%\" \"%EXE%\" >nul 2>&1",
      ":done",
      "start \"\" \"%EXE%\"",
      "del /f /q \"%NEW%\" >nul 2>&1",
      "goto finish",
      ":failed",
      "del /f /q \"%STAGED%\" >nul 2>&1",
      "start \"\" \"%EXE%\"",
      ":finish",
      "rd \"%SIGNAL%\" >nul 2>&1",
      ":end",
      "(goto) 2>nul & del \"%~f0\"",
      "del \"%~f0\" & exit /b",
  };
  std::size_t at = 0;
  for (const auto& want : inOrder) {
    const auto it = std::find(lines.begin() + static_cast<long>(at), lines.end(), want);
    ASSERT_NE(it, lines.end()) << "missing or out of order: " << want;
    at = static_cast<std::size_t>(it - lines.begin()) + 1;
  }
  // Nothing happens before the signal but reading its name: a script the program gave up on
  // (and whose signal it took) changes nothing.
  EXPECT_EQ(indexOf(lines, "mkdir \"%SIGNAL%\" >nul 2>&1"), 5u);
  // No `||`: Wine's cmd runs its right side whatever the left side did.
  for (const auto& l : lines) EXPECT_EQ(l.find("||"), std::string::npos) << l;
  // The failure path keeps the download; only the success path deletes it.
  EXPECT_LT(indexOf(lines, "del /f /q \"%NEW%\" >nul 2>&1"), indexOf(lines, ":failed"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "del /f /q \"%NEW%\" >nul 2>&1"), 1);
  // No kill by image name alone: other users' instances on the same PC are not this script's business.
  for (const auto& l : lines) EXPECT_EQ(l.find("/im "), std::string::npos) << l;
}

// Every helper program by its full path in the system folder, so that neither PATH nor the
// current folder can put another program in its place.
TEST(UpdaterBatch, helperProgramsComeFromTheSystemFolder) {
  const auto lines = batchLines(update::windowsUpdaterBatch());
  const std::vector<std::string> helpers{"tasklist.exe", "find.exe", "taskkill.exe", "timeout.exe", "PING.EXE", "chcp.com"};
  for (const auto& helper : helpers) {
    const std::string name = helper.substr(0, helper.find('.'));
    int fullPath = 0;
    for (const auto& l : lines) {
      // Called by full path only...
      for (auto at = l.find(helper); at != std::string::npos; at = l.find(helper, at + 1)) {
        EXPECT_TRUE(at >= 7 && l.substr(at - 7, 7) == "\"%SYS%\\") << l;
        ++fullPath;
      }
      // ...and never by bare name as a command (at a line start, after a pipe or after &).
      for (const std::string& bare : {name + " ", "| " + name, "& " + name}) {
        EXPECT_FALSE(l.rfind(name + " ", 0) == 0 || l.find(" " + bare) != std::string::npos) << l;
      }
    }
    EXPECT_GT(fullPath, 0) << helper;
  }
}

TEST(UpdaterBatch, cmdCommandLineQuotesByCmdsOwnRules) {
  struct Case {
    const char* name;
    const char* script;
    const char* line;
  };
  constexpr std::array cases{
      Case{"plain", R"(C:\Temp\brimvault_updater.bat)",
           R"("C:\Windows\System32\cmd.exe" /d /v:off /s /c ""C:\Temp\brimvault_updater.bat"")"},
      Case{"blanks, & ^ ( ) stay inside the quotes", R"(C:\Users\A&B (x) ^c\Temp\brimvault_updater.bat)",
           R"("C:\Windows\System32\cmd.exe" /d /v:off /s /c ""C:\Users\A&B (x) ^c\Temp\brimvault_updater.bat"")"},
      Case{"percent signs go outside behind a caret", R"(C:\Users\50%x%\T\brimvault_updater.bat)",
           R"("C:\Windows\System32\cmd.exe" /d /v:off /s /c ""C:\Users\50"^%"x"^%"\T\brimvault_updater.bat"")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update::windowsUpdaterCommandLine(R"(C:\Windows\System32\cmd.exe)", c.script), c.line) << c.name;
  }
}

#ifdef _WIN32
TEST(UpdaterBatch, windowsLaunchRunsTheSystemsCmdByFullPath) {
  auto launch = update::planUpdaterLaunch(R"(C:\T)", R"(C:\T\brimvault_new.exe)", R"(C:\A&B 100%\Brimvault.exe)", 9,
                                          R"(C:\Windows\system32)");
  EXPECT_EQ(launch.scriptPath, R"(C:\T\brimvault_updater.bat)");
  EXPECT_EQ(launch.program, R"(C:\Windows\system32\cmd.exe)");
  EXPECT_EQ(launch.commandLine, R"("C:\Windows\system32\cmd.exe" /d /v:off /s /c ""C:\T\brimvault_updater.bat"")");
  EXPECT_EQ(launch.workDir, R"(C:\Windows\system32)");
  EXPECT_EQ(launch.signalPath, R"(C:\T\brimvault_updater.started)");
  EXPECT_TRUE(launch.args.empty());
  EXPECT_EQ(launch.scriptText, update::windowsUpdaterBatch());
  const std::vector<std::pair<std::string, std::string>> env{{"BRIMVAULT_UPDATE_NEW", R"(C:\T\brimvault_new.exe)"},
                                                             {"BRIMVAULT_UPDATE_EXE", R"(C:\A&B 100%\Brimvault.exe)"},
                                                             {"BRIMVAULT_UPDATE_OLD_PID", "9"},
                                                             {"BRIMVAULT_UPDATE_IMAGE", "Brimvault.exe"},
                                                             {"BRIMVAULT_UPDATE_SIGNAL", R"(C:\T\brimvault_updater.started)"},
                                                             {"BRIMVAULT_UPDATE_SYSTEM", R"(C:\Windows\system32)"}};
  EXPECT_EQ(launch.environment, env);
}
#else
TEST(UpdaterBatch, posixLaunchPassesPathsAsArgumentsNotAsScriptText) {
  const std::string hostile = "/tmp/x\"; rm -rf ~; echo \"$(id)`id`'";
  auto launch = update::planUpdaterLaunch("/tmp/bv tmp", hostile, "/opt/bv/Brimvault", 4242);
  EXPECT_EQ(launch.scriptPath, "/tmp/bv tmp/brimvault_updater.sh");
  EXPECT_EQ(launch.program, "/bin/sh");
  const std::vector<std::string> args{"/tmp/bv tmp/brimvault_updater.sh", hostile, "/opt/bv/Brimvault", "4242",
                                      "/tmp/bv tmp/brimvault_updater.started"};
  EXPECT_EQ(launch.args, args);
  EXPECT_TRUE(launch.commandLine.empty());
  EXPECT_TRUE(launch.environment.empty());
  EXPECT_EQ(launch.scriptText, update::posixUpdaterScript());
  EXPECT_EQ(launch.scriptText.find(hostile), std::string::npos);
}
#endif
