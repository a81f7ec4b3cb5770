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
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "@echo off");
  EXPECT_EQ(lines[1], "chcp 65001 >nul");
  EXPECT_EQ(lines[3], "set \"NEW=%BRIMVAULT_UPDATE_NEW%\"");
  EXPECT_EQ(lines[4], "set \"EXE=%BRIMVAULT_UPDATE_EXE%\"");
  EXPECT_EQ(lines[5], "set \"OLDPID=%BRIMVAULT_UPDATE_OLD_PID%\"");
  // Every use of a path stands inside quotes, so an expanded & ^ ( ) or blank stays plain text.
  for (const auto& l : lines) {
    for (const char* var : {"%NEW%", "%EXE%", "%STAGED%", "%OLD%"}) {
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

// The order that keeps a failed replacement harmless: wait, stage and check the copy, rename the
// old file aside, move the copy in (restoring on failure), and delete the download only after.
TEST(UpdaterBatch, replacesOnlyAfterACheckedCopyAndDeletesTheDownloadLast) {
  const auto lines = batchLines(update::windowsUpdaterBatch());
  const std::vector<std::string> inOrder{
      "tasklist /fi \"PID eq %OLDPID%\" /nh 2>nul | find \" %OLDPID% \" >nul || goto ended",
      "if %tries%==10 taskkill /f /pid %OLDPID% >nul 2>&1",
      ":ended",
      "copy /y /b \"%NEW%\" \"%STAGED%\" >nul 2>&1",
      "if not exist \"%STAGED%\" goto failed",
      "if not \"%want%\"==\"%got%\" goto failed",
      "move /y \"%EXE%\" \"%OLD%\" >nul 2>&1",
      "if not exist \"%EXE%\" goto place",
      "if %tries% geq 10 goto failed",
      "move /y \"%STAGED%\" \"%EXE%\" >nul 2>&1",
      "if exist \"%EXE%\" if not exist \"%STAGED%\" goto done",
      "if not exist \"%EXE%\" move /y \"%OLD%\" \"%EXE%\" >nul 2>&1",
      ":done",
      "start \"\" \"%EXE%\"",
      "del /f /q \"%NEW%\" >nul 2>&1",
      "goto end",
      ":failed",
      "del /f /q \"%STAGED%\" >nul 2>&1",
      "start \"\" \"%EXE%\"",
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
  auto launch = update::planUpdaterLaunch(R"(C:\T)", R"(C:\T\brimvault_new.exe)", R"(C:\A&B 100%\Brimvault.exe)", 9,
                                          R"(C:\Windows\system32)");
  EXPECT_EQ(launch.scriptPath, R"(C:\T\brimvault_updater.bat)");
  EXPECT_EQ(launch.program, R"(C:\Windows\system32\cmd.exe)");
  EXPECT_EQ(launch.commandLine, R"("C:\Windows\system32\cmd.exe" /d /s /c ""C:\T\brimvault_updater.bat"")");
  EXPECT_TRUE(launch.args.empty());
  EXPECT_EQ(launch.scriptText, update::windowsUpdaterBatch());
  const std::vector<std::pair<std::string, std::string>> env{{"BRIMVAULT_UPDATE_NEW", R"(C:\T\brimvault_new.exe)"},
                                                             {"BRIMVAULT_UPDATE_EXE", R"(C:\A&B 100%\Brimvault.exe)"},
                                                             {"BRIMVAULT_UPDATE_OLD_PID", "9"}};
  EXPECT_EQ(launch.environment, env);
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
  EXPECT_TRUE(launch.environment.empty());
  EXPECT_EQ(launch.scriptText, update::posixUpdaterScript());
  EXPECT_EQ(launch.scriptText.find(hostile), std::string::npos);
}
#endif
