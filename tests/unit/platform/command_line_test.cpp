/*
 * Checks how argument lists become one Windows command-line string and the rules that surround it.
 * quoteWindowsArgument quotes an argument only when it is empty or holds a blank, tab or quote,
 * following the backslash rules of the Windows argument parser. windowsCommandLine joins the
 * program and the quoted arguments with single spaces. isBatchFile picks out .bat and .cmd files,
 * and commandLineLengthError reports a length past the system limit.
 */
#include "platform/command_line.h"

#include <array>

#include <gtest/gtest.h>

namespace {

TEST(WindowsCommandLine, argumentQuoting) {
  struct Case {
    const char* name;
    std::string arg;
    std::string quoted;
  };
  // Backslashes are doubled only where a quote follows. For a\"b, the one backslash before the
  // quote becomes two, and the quote itself gets one more escaping backslash: a\\\"b. A trailing
  // backslash is doubled so it cannot escape the closing quote. % and $ pass through as plain
  // text, with no shell quoting.
  const std::array<Case, 9> cases{{
      {"plain", "--disable-extensions", "--disable-extensions"},
      {"empty needs quotes to exist", "", "\"\""},
      {"blank", "C:\\Users\\김 철수\\Temp", "\"C:\\Users\\김 철수\\Temp\""},
      {"backslashes without a quote stay single", "C:\\a\\b", "C:\\a\\b"},
      {"inner quote escaped", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {"backslashes before a quote doubled", "a\\\"b", "\"a\\\\\\\"b\""},
      {"trailing backslashes doubled before the closing quote", "C:\\dir with blank\\", "\"C:\\dir with blank\\\\\""},
      {"tab", "a\tb", "\"a\tb\""},
      {"percent and shell syntax are plain text", "%PATH%;$(id)", "%PATH%;$(id)"},
  }};
  for (const auto& c : cases) EXPECT_EQ(platform::quoteWindowsArgument(c.arg), c.quoted) << c.name;
}

TEST(WindowsCommandLine, programIsQuotedOnlyWhenItHasABlank) {
  EXPECT_EQ(platform::windowsCommandLine("C:\\Windows\\system32\\rundll32.exe",
                                         {"url.dll,FileProtocolHandler", "http://127.0.0.1:18583"}),
            "C:\\Windows\\system32\\rundll32.exe url.dll,FileProtocolHandler http://127.0.0.1:18583");
  // The empty argument becomes "" so it still counts as an argument, and the path with a blank is
  // quoted.
  EXPECT_EQ(platform::windowsCommandLine("cmd.exe", {"/c", "start", "", "C:\\Temp dir\\brimvault_updater.bat"}),
            "cmd.exe /c start \"\" \"C:\\Temp dir\\brimvault_updater.bat\"");
  // The first word is read without backslash rules, so only quotes are added.
  EXPECT_EQ(platform::windowsCommandLine("C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe", {}),
            "\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\"");
}

TEST(WindowsCommandLine, batchFilesAreToldApart) {
  struct Case {
    const char* path;
    bool batch;
  };
  // The extension is compared without regard to case after trailing dots and blanks are dropped,
  // and only in the last path component; .cmdx and .com do not count.
  constexpr std::array cases{
      Case{"C:\\Users\\kim\\AppData\\Roaming\\npm\\agy.cmd", true},
      Case{"C:\\tools\\agy.BAT", true},
      Case{"C:\\tools\\agy.Cmd. ", true},  // Windows drops trailing dots and blanks
      Case{"C:\\tools\\agy.exe", false},
      Case{"C:\\tools\\agy.com", false},
      Case{"C:\\tools.cmd\\agy", false},  // a folder's extension is not the file's
      Case{"agy", false},
      Case{"C:\\tools\\agy.cmdx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::isBatchFile(c.path), c.batch) << c.path;
}

TEST(WindowsCommandLine, lengthLimitCountsTheClosingNull) {
  // The limit is 32,767 including the closing null, so 32,766 characters fit and 32,767 do not.
  EXPECT_EQ(platform::commandLineLengthError(0), "");
  EXPECT_EQ(platform::commandLineLengthError(32766), "");
  EXPECT_EQ(platform::commandLineLengthError(32767),
            "command line too long (32767 characters; the Windows limit is 32,767 with its end)");
}

}  // namespace
