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

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

}  // namespace

TEST(UpdaterBatch, pathsAreSetOnceInQuotesWithPercentDoubled) {
  struct Case {
    const char* name;
    const char* newExe;
    const char* currentExe;
    const char* newValue;
    const char* exeValue;
  };
  constexpr std::array cases{
      Case{"plain", R"(C:\Users\kim\AppData\Local\Temp\brimvault_new.exe)", R"(C:\Brimvault\Brimvault.exe)",
           R"(C:\Users\kim\AppData\Local\Temp\brimvault_new.exe)", R"(C:\Brimvault\Brimvault.exe)"},
      Case{"blanks and Korean", R"(C:\Users\김 직원\AppData\Local\Temp\brimvault_new.exe)",
           R"(C:\Program Files\브림볼트 워크스테이션\Brimvault.exe)",
           R"(C:\Users\김 직원\AppData\Local\Temp\brimvault_new.exe)",
           R"(C:\Program Files\브림볼트 워크스테이션\Brimvault.exe)"},
      Case{"cmd's special characters in a user name", R"(C:\Users\A&B (x) ^c %TEMP%\T\brimvault_new.exe)",
           R"(D:\apps\50% off!\bv-2.2.0.exe)", R"(C:\Users\A&B (x) ^c %%TEMP%%\T\brimvault_new.exe)",
           R"(D:\apps\50%% off!\bv-2.2.0.exe)"},
  };
  for (const auto& c : cases) {
    const std::string batch = update::windowsUpdaterBatch(c.newExe, c.currentExe, 4242);
    const auto lines = batchLines(batch);
    ASSERT_GE(lines.size(), 3u) << c.name;
    EXPECT_EQ(lines[0], "@echo off") << c.name;
    EXPECT_EQ(lines[1], "chcp 65001 >nul") << c.name << ": the code page must change before any path is read";
    EXPECT_TRUE(hasLine(lines, std::string("set \"NEW=") + c.newValue + "\"")) << c.name;
    EXPECT_TRUE(hasLine(lines, std::string("set \"EXE=") + c.exeValue + "\"")) << c.name;
    EXPECT_TRUE(hasLine(lines, "set \"OLDPID=4242\"")) << c.name;
    // Nothing but the two set lines carries a path: everything else reads the variables.
    for (const auto& l : lines) {
      if (l.rfind("set \"NEW=", 0) == 0 || l.rfind("set \"EXE=", 0) == 0) continue;
      EXPECT_EQ(l.find(c.newValue), std::string::npos) << c.name << ": " << l;
      EXPECT_EQ(l.find(c.exeValue), std::string::npos) << c.name << ": " << l;
    }
    EXPECT_EQ(batch.substr(batch.size() - 2), "\r\n") << c.name;
    EXPECT_EQ(std::count(batch.begin(), batch.end(), '\n'), std::count(batch.begin(), batch.end(), '\r')) << c.name;
  }
}

// The order that keeps a failed replacement harmless: wait, stage and check the copy, rename the
// old file aside, move the copy in (restoring on failure), and delete the download only after.
TEST(UpdaterBatch, replacesOnlyAfterACheckedCopyAndDeletesTheDownloadLast) {
  const auto lines = batchLines(update::windowsUpdaterBatch("C:\\t\\brimvault_new.exe", "C:\\a\\Brimvault.exe", 7));
  const std::vector<std::string> inOrder{
      "tasklist /fi \"PID eq %OLDPID%\" /nh 2>nul | find \" %OLDPID% \" >nul || goto ended",
      "if %tries%==10 taskkill /f /pid %OLDPID% >nul 2>&1",
      ":ended",
      "copy /y /b \"%NEW%\" \"%STAGED%\" >nul 2>&1 || goto failed",
      "if not \"%want%\"==\"%got%\" goto failed",
      "move /y \"%EXE%\" \"%OLD%\" >nul 2>&1 && goto place",
      "if %tries% geq 10 goto failed",
      "move /y \"%STAGED%\" \"%EXE%\" >nul 2>&1 && goto done",
      "if exist \"%OLD%\" move /y \"%OLD%\" \"%EXE%\" >nul 2>&1",
      ":done",
      "start \"\" \"%EXE%\"",
      "del /f /q \"%NEW%\" >nul 2>&1",
      "(goto) 2>nul & del \"%~f0\"",
      ":failed",
      "del /f /q \"%STAGED%\" >nul 2>&1",
      "start \"\" \"%EXE%\"",
      "(goto) 2>nul & del \"%~f0\"",
  };
  std::size_t at = 0;
  for (const auto& want : inOrder) {
    const auto it = std::find(lines.begin() + static_cast<long>(at), lines.end(), want);
    ASSERT_NE(it, lines.end()) << "missing or out of order: " << want;
    at = static_cast<std::size_t>(it - lines.begin()) + 1;
  }
  // The failure path keeps the download; only the success path deletes it.
  EXPECT_LT(indexOf(lines, "del /f /q \"%NEW%\" >nul 2>&1"), indexOf(lines, ":failed"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "del /f /q \"%NEW%\" >nul 2>&1"), 1);
  // No image-name kill: other users' instances on the same PC are not this script's business.
  for (const auto& l : lines) EXPECT_EQ(l.find("/im "), std::string::npos) << l;
}

TEST(UpdaterBatch, cmdCommandLineQuotesByCmdsOwnRules) {
  struct Case {
    const char* name;
    const char* script;
    const char* line;
  };
  constexpr std::array cases{
      Case{"plain", R"(C:\Temp\brimvault_updater.bat)",
           R"("C:\Windows\System32\cmd.exe" /d /s /c ""C:\Temp\brimvault_updater.bat"")"},
      Case{"blanks, & ^ ( ) stay inside the quotes", R"(C:\Users\A&B (x) ^c\Temp\brimvault_updater.bat)",
           R"("C:\Windows\System32\cmd.exe" /d /s /c ""C:\Users\A&B (x) ^c\Temp\brimvault_updater.bat"")"},
      Case{"percent signs go outside behind a caret", R"(C:\Users\50%x%\T\brimvault_updater.bat)",
           R"("C:\Windows\System32\cmd.exe" /d /s /c ""C:\Users\50"^%"x"^%"\T\brimvault_updater.bat"")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update::windowsUpdaterCommandLine(R"(C:\Windows\System32\cmd.exe)", c.script), c.line) << c.name;
  }
}

#ifdef _WIN32
TEST(UpdaterBatch, windowsLaunchRunsTheSystemsCmdByFullPath) {
  auto launch = update::planUpdaterLaunch(R"(C:\T)", R"(C:\T\brimvault_new.exe)", R"(C:\A\Brimvault.exe)", 9,
                                          R"(C:\Windows\system32)");
  EXPECT_EQ(launch.scriptPath, R"(C:\T\brimvault_updater.bat)");
  EXPECT_EQ(launch.program, R"(C:\Windows\system32\cmd.exe)");
  EXPECT_EQ(launch.commandLine, R"("C:\Windows\system32\cmd.exe" /d /s /c ""C:\T\brimvault_updater.bat"")");
  EXPECT_TRUE(launch.args.empty());
  EXPECT_EQ(launch.scriptText, update::windowsUpdaterBatch(R"(C:\T\brimvault_new.exe)", R"(C:\A\Brimvault.exe)", 9));
}
#else
TEST(UpdaterBatch, posixLaunchPassesPathsAsArgumentsNotAsScriptText) {
  const std::string hostile = "/tmp/x\"; rm -rf ~; echo \"$(id)`id`'";
  auto launch = update::planUpdaterLaunch("/tmp/bv tmp", hostile, "/opt/bv/Brimvault", 4242);
  EXPECT_EQ(launch.scriptPath, "/tmp/bv tmp/brimvault_updater.sh");
  EXPECT_EQ(launch.program, "/bin/sh");
  const std::vector<std::string> args{"/tmp/bv tmp/brimvault_updater.sh", hostile, "/opt/bv/Brimvault", "4242"};
  EXPECT_EQ(launch.args, args);
  EXPECT_TRUE(launch.commandLine.empty());
  EXPECT_EQ(launch.scriptText, update::posixUpdaterScript());
  EXPECT_EQ(launch.scriptText.find(hostile), std::string::npos);
}
#endif
