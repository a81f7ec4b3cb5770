// The Windows platform layer against the real system (under Wine in the Linux pipeline): UTF-16 at
// the boundary with folders named in Korean and with blanks, the system's own command-line parser,
// PATHEXT, and the exclusive bind that keeps a second instance off the port.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "agy/agy_cli.h"
#include "platform/command_line.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "platform/win32_text.h"

namespace fs = std::filesystem;
using platform::win32::narrow;
using platform::win32::widen;

namespace {

// Each test gets its own folder under the temp folder, named in Korean, with blanks and the
// process id. This lets runs in separate processes work side by side, and it makes every path
// cross the UTF-8/UTF-16 boundary.
class WindowsPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    // makeDirs builds both nested levels in one call, so later tests can write straight into "사용자
    // 폴더\하위".
    root_ = platform::joinPath(platform::tempDir(), "브림볼트 테스트 " + std::to_string(platform::processId()));
    ASSERT_TRUE(platform::makeDirs(platform::joinPath(root_, "사용자 폴더\\하위"), 0755)) << root_;
  }
  // The root is widened to UTF-16 before std::filesystem removes it, so the Korean name is read as
  // the same folder.
  void TearDown() override { fs::remove_all(fs::path(widen(root_))); }
  std::string path(const std::string& name) const { return platform::joinPath(root_, name); }

  std::string root_;
};

TEST_F(WindowsPlatform, filesInAKoreanFolderWithBlanks) {
  const std::string file = path("사용자 폴더\\상태 파일.json");
  EXPECT_EQ(platform::fileKind(file), platform::FileKind::Missing);
  // writeFile and replaceFile return nullopt on success and an error otherwise. A regular file is
  // reported as Other, a folder as Folder.
  EXPECT_EQ(platform::writeFile(file, "첫 내용", 0666), std::nullopt);
  EXPECT_EQ(platform::readFile(file), "첫 내용");
  EXPECT_EQ(platform::replaceFile(file, "{\"a\":1}", 0644), std::nullopt);
  EXPECT_EQ(platform::readFile(file), "{\"a\":1}");
  EXPECT_EQ(platform::fileKind(file), platform::FileKind::Other);
  EXPECT_EQ(platform::fileKind(path("사용자 폴더")), platform::FileKind::Folder);
  // The name reached the system as the same UTF-16 text, not as bytes of some code page.
  EXPECT_TRUE(fs::exists(fs::path(widen(root_)) / L"사용자 폴더" / L"상태 파일.json"));

  std::string chunks;
  EXPECT_EQ(platform::readFileChunks(file, [&](std::string_view c) { chunks.append(c); }), std::nullopt);
  EXPECT_EQ(chunks, "{\"a\":1}");
  // The first remove deletes the file, and the second returns false because nothing is left to
  // remove.
  EXPECT_TRUE(platform::removeFile(file));
  EXPECT_FALSE(platform::removeFile(file));
  // A missing file gives an error from readFileChunks, and the callback is not expected to run.
  EXPECT_NE(platform::readFileChunks(file, [](std::string_view) {}), std::nullopt);
}

TEST_F(WindowsPlatform, appendFileKeepsEveryWriterAtTheEnd) {
  const std::string log = path("brimvault_client_debug.log");
  platform::AppendFile first;
  platform::AppendFile second;
  ASSERT_EQ(first.open(log, 0666), std::nullopt);
  // Both handles stay open on the same file, and each append lands at the current end, so the
  // writes interleave in call order instead of overwriting each other.
  ASSERT_EQ(second.open(log, 0666), std::nullopt);  // another instance shares the same log
  EXPECT_TRUE(first.append("one\n"));
  EXPECT_TRUE(second.append("two\n"));
  EXPECT_TRUE(first.append("three\n"));
  first.close();
  second.close();
  EXPECT_EQ(platform::readFile(log), "one\ntwo\nthree\n");
}

TEST_F(WindowsPlatform, environmentTellsUnsetFromEmpty) {
  ::SetEnvironmentVariableW(L"BRIMVAULT_TEST_VAR", L"값 있음");
  // env returns nullopt only for an unset variable; a variable set to empty text reads back as "",
  // so callers can tell the two apart.
  EXPECT_EQ(platform::env("BRIMVAULT_TEST_VAR"), "값 있음");
  ::SetEnvironmentVariableW(L"BRIMVAULT_TEST_VAR", L"");
  EXPECT_EQ(platform::env("BRIMVAULT_TEST_VAR"), "");
  ::SetEnvironmentVariableW(L"BRIMVAULT_TEST_VAR", nullptr);
  EXPECT_EQ(platform::env("BRIMVAULT_TEST_VAR"), std::nullopt);
}

TEST_F(WindowsPlatform, folderAndExecutableNames) {
  const std::string temp = platform::tempDir();
  ASSERT_FALSE(temp.empty());
  // tempDir returns a folder path without a trailing backslash.
  EXPECT_NE(temp.back(), '\\') << temp;
  EXPECT_EQ(platform::fileKind(temp), platform::FileKind::Folder) << temp;
  const std::string exe = platform::executablePath();
  EXPECT_TRUE(exe.size() > 4 && exe.substr(exe.size() - 4) == ".exe") << exe;
  EXPECT_EQ(platform::fileKind(exe), platform::FileKind::Other) << exe;
  EXPECT_EQ(platform::joinPath("C:\\Users\\x", "Brimvault"), "C:\\Users\\x\\Brimvault");
  // After a drive root that already ends in "\", joinPath adds no second separator.
  EXPECT_EQ(platform::joinPath("C:\\", "Brimvault"), "C:\\Brimvault");
}

// What CreateProcessW hands the child is read back by the system's own parser.
TEST_F(WindowsPlatform, commandLineReadsBackAsTheSameArguments) {
  // The backslashes in "a\\\\\"b" give a\\"b, two backslashes before a quote. With an empty
  // argument and a trailing backslash, the string covers each doubling rule against the system's
  // own parser.
  const std::vector<std::string> args{"--user-data-dir=C:\\Users\\김 철수\\AppData\\Local\\Temp\\brimvault_edge_profile",
                                      "",
                                      "say \"hi\"",
                                      "C:\\dir with blank\\",
                                      "a\\\\\"b",
                                      "%PATH%"};
  const std::string line = platform::windowsCommandLine("C:\\Program Files\\app.exe", args);
  int argc = 0;
  // CommandLineToArgvW allocates the array it returns, which is why it is freed with LocalFree
  // below.
  wchar_t** argv = ::CommandLineToArgvW(widen(line).c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  std::vector<std::string> back;
  for (int i = 0; i < argc; ++i) back.push_back(narrow(argv[i]));
  ::LocalFree(argv);
  // Program plus six arguments means seven entries. Any quoting slip shows up as a split or merged
  // argument and so as a wrong count.
  ASSERT_EQ(back.size(), args.size() + 1) << line;
  EXPECT_EQ(back[0], "C:\\Program Files\\app.exe");
  EXPECT_EQ(std::vector<std::string>(back.begin() + 1, back.end()), args) << line;
}

TEST_F(WindowsPlatform, executableSearchTriesPathext) {
  const std::string bin = path("사용자 폴더\\하위");
  ASSERT_EQ(platform::writeFile(platform::joinPath(bin, "brimvault-probe.CMD"), "@echo off\r\n", 0755), std::nullopt);
  const auto savedPath = platform::env("PATH").value_or("");
  ::SetEnvironmentVariableW(L"PATH", widen("C:\\nonexistent;" + bin).c_str());
  ::SetEnvironmentVariableW(L"PATHEXT", L".COM;.EXE;.CMD");
  EXPECT_EQ(platform::findExecutable("brimvault-probe"), platform::joinPath(bin, "brimvault-probe.CMD"));
  EXPECT_EQ(platform::findExecutable("brimvault-absent"), std::nullopt);
  ::SetEnvironmentVariableW(L"PATHEXT", L".EXE");
  // Once PATHEXT lists only .EXE, the same file is no longer a program.
  EXPECT_EQ(platform::findExecutable("brimvault-probe"), std::nullopt);
  ::SetEnvironmentVariableW(L"PATH", widen(savedPath).c_str());
  ::SetEnvironmentVariableW(L"PATHEXT", nullptr);
  // The default browser's helper is found like any program on PATH.
  EXPECT_TRUE(platform::findExecutable("rundll32").has_value());
}

TEST_F(WindowsPlatform, secondBindOfAListeningPortFails) {
  std::string error;
  // Port 0 lets the system pick a free port, which the second listen then tries to take.
  auto first = platform::listenTcp("127.0.0.1", 0, true, &error);
  ASSERT_TRUE(first) << error;
  const auto port = first->port();
  auto second = platform::listenTcp("127.0.0.1", port, true, &error);
  EXPECT_FALSE(second) << "a second instance could take the port";
  // rfind with position 0 tests only for a prefix. The error starts with the address and port,
  // then "bind: ", followed by the system's text.
  EXPECT_EQ(error.rfind("listen tcp 127.0.0.1:" + std::to_string(port) + ": bind: ", 0), 0u) << error;
}

TEST_F(WindowsPlatform, singleInstanceLockIsHeldUntilTheProcessEnds) {
  const std::string name = "BrimvaultTestLock." + std::to_string(platform::processId());
  EXPECT_EQ(platform::claimSingleInstance(name), platform::InstanceClaim::Claimed);
  // A second claim of the same name, even from the same process, is held elsewhere, and nothing
  // releases the first before the process ends. A different name is claimed on its own.
  EXPECT_EQ(platform::claimSingleInstance(name), platform::InstanceClaim::HeldElsewhere);
  EXPECT_EQ(platform::claimSingleInstance(name + ".other"), platform::InstanceClaim::Claimed);
}

TEST_F(WindowsPlatform, systemProgramsComeFromTheSystemFolder) {
  const std::string dir = platform::systemDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(platform::fileKind(platform::joinPath(dir, "cmd.exe")), platform::FileKind::Other) << dir;
}

TEST_F(WindowsPlatform, foldersUnderALongPathPrefix) {
  const std::string longForm = "\\\\?\\" + path("긴 경로\\하위");
  EXPECT_TRUE(platform::makeDirs(longForm, 0755)) << longForm;
  EXPECT_EQ(platform::fileKind(path("긴 경로\\하위")), platform::FileKind::Folder);
  EXPECT_EQ(platform::replaceFile(path("긴 경로\\하위\\state.json"), "{}", 0644), std::nullopt);
}

TEST_F(WindowsPlatform, childProcessRefusalsAreClearStartErrors) {
  const std::string shim = path("agy.cmd");
  ASSERT_EQ(platform::writeFile(shim, "@echo pwned\r\n", 0755), std::nullopt);
  // The batch file is refused before any start, so the "&" in its argument never reaches a command
  // interpreter.
  auto batch = platform::runProcess(platform::ProcessCommand{shim, {"-p", "a & echo b"}, "", std::chrono::seconds(5)});
  EXPECT_FALSE(batch.started);
  EXPECT_EQ(batch.errorText(), "start " + shim + ": batch files (.bat, .cmd) are not started");

  const std::string cmd = platform::joinPath(platform::systemDirectory(), "cmd.exe");
  // A 40,000-character argument goes past the 32,767 limit, so the process is not started and the
  // length error is returned.
  auto tooLong = platform::runProcess(
      platform::ProcessCommand{cmd, {"/c", "echo", std::string(40000, 'x')}, "", std::chrono::seconds(5)});
  EXPECT_FALSE(tooLong.started);
  EXPECT_NE(tooLong.errorText().find("command line too long ("), std::string::npos) << tooLong.errorText();

  // /d keeps cmd from running AutoRun commands. echo writes a CRLF line end, and an empty
  // errorText means the start succeeded.
  auto echo = platform::runProcess(platform::ProcessCommand{cmd, {"/d", "/c", "echo", "hello"}, "", std::chrono::seconds(20)});
  EXPECT_EQ(echo.errorText(), "");
  EXPECT_EQ(echo.output, "hello\r\n");
}

TEST(WindowsAgyDiscovery, pathSearchUsesSemicolonsAndPathext) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::set<std::string> executables;
    std::string found;
  };
  // Folders are tried in PATH order, and within a folder the extensions are tried in PATHEXT
  // order, so C:\b\agy.EXE beats agy.CMD. A match in the current folder reached through an empty
  // PATH entry is refused. .cmd and .bat files are skipped, so a later real program wins, and
  // shims alone give "".
  const std::vector<Case> cases{
      {"extension from PATHEXT, folders in order",
       {{"PATH", "C:\\a;C:\\b"}, {"PATHEXT", ".COM;.EXE;.CMD"}},
       {"C:\\b\\agy.EXE", "C:\\b\\agy.CMD"},
       "C:\\b\\agy.EXE"},
      {"unset PATHEXT uses the usual list", {{"PATH", "C:\\tools"}}, {"C:\\tools\\agy.exe"}, "C:\\tools\\agy.exe"},
      {"extension PATHEXT does not name is not a program", {{"PATH", "C:\\tools"}, {"PATHEXT", ".COM"}},
       {"C:\\tools\\agy.exe"}, ""},
      {"hit in the current folder through an empty entry is refused", {{"PATH", ";C:\\b"}}, {".\\agy.exe"}, ""},
      {"npm's .cmd shim is passed over for a real program further on",
       {{"PATH", "C:\\npm;C:\\tools"}, {"PATHEXT", ".COM;.EXE;.BAT;.CMD"}},
       {"C:\\npm\\agy.cmd", "C:\\tools\\agy.EXE"},
       "C:\\tools\\agy.EXE"},
      {"only a .cmd shim: not found", {{"PATH", "C:\\npm"}}, {"C:\\npm\\agy.cmd", "C:\\npm\\agy.bat"}, ""},
  };
  for (const auto& c : cases) {
    // The three callbacks stand in for environment lookup, file kind and the executable test, so
    // the search runs on invented folders alone.
    agy::AgySearchEnv search{
        [&](const char* name) -> std::optional<std::string> {
          auto it = c.env.find(name);
          return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        [](const std::string&) { return platform::FileKind::Missing; },
        [&](const std::string& p) { return c.executables.count(p) > 0; }};
    EXPECT_EQ(agy::findAgyBinary(search), c.found) << c.name;
  }
}

TEST(WindowsAgyDiscovery, agyPathNamingABatchFileIsPassedOver) {
  // AGY_PATH names a file that exists, since every path is reported as Other. Because it is a
  // batch file, the search moves on to PATH and finds the .exe there.
  agy::AgySearchEnv search{[](const char* name) -> std::optional<std::string> {
                             if (std::string(name) == "AGY_PATH") return "C:\\npm\\agy.cmd";
                             if (std::string(name) == "PATH") return "C:\\tools";
                             return std::nullopt;
                           },
                           [](const std::string&) { return platform::FileKind::Other; },
                           [](const std::string& p) { return p == "C:\\tools\\agy.exe"; }};
  EXPECT_EQ(agy::findAgyBinary(search), "C:\\tools\\agy.exe");
}

}  // namespace
#endif
