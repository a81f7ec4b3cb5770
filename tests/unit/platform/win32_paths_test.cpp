/*
 * Checks two pure Windows path helpers without touching the system. windowsPathRootLength gives
 * the length of the leading part a folder-creating walk must skip rather than create: drive,
 * share, long-path or device prefix. edgeCandidates turns registry entries and install-folder
 * hints into an ordered list of browser executables with no repeats.
 */
#include "platform/win32_paths.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(WindowsPathRoot, rootsThatAreWalkedPastNotCreated) {
  struct Case {
    const char* name;
    const char* path;
    std::size_t root;
  };
  constexpr std::array cases{
      Case{"drive", R"(C:\Users\kim\AppData\Roaming\Brimvault)", 3},
      Case{"drive with forward slash", "C:/Users", 3},
      Case{"bare drive", "C:", 2},
      Case{"network share (redirected AppData)", R"(\\fs01\profiles$\kim\AppData\Roaming\Brimvault)", 17},
      Case{"share without a final separator", R"(\\fs01\profiles)", 15},
      Case{"server only", R"(\\fs01)", 6},
      Case{"long-path drive", R"(\\?\C:\Users\kim)", 7},
      Case{"long-path share", R"(\\?\UNC\fs01\profiles\kim)", 22},
      Case{"device namespace", R"(\\.\C:\x)", 7},
      Case{"rooted on the current drive", R"(\Users\kim)", 1},
      Case{"relative", R"(Brimvault\state)", 0},
      Case{"empty", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::windowsPathRootLength(c.path), c.root) << c.name;
}

TEST(EdgeCandidates, registryFirstThenInstallFoldersWithoutRepeats) {
  const std::string x86 = R"(D:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe)";
  const std::string x64 = R"(D:\Program Files\Microsoft\Edge\Application\msedge.exe)";
  const std::string user = R"(C:\Users\김 대리\AppData\Local\Microsoft\Edge\Application\msedge.exe)";
  struct Case {
    const char* name;
    platform::EdgeInstallHints hints;
    std::vector<std::string> expected;
  };
  // Entries in the first group come first, with blanks trimmed and quotes removed; empty entries
  // are skipped. Each set folder then contributes its executable path without doubling a final
  // separator. A folder whose result equals an earlier entry, compared without regard to case, is
  // not added again.
  const std::vector<Case> cases{
      {"folders only, in their order",
       {{}, R"(D:\Program Files (x86))", R"(D:\Program Files)", R"(C:\Users\김 대리\AppData\Local)"},
       {x86, x64, user}},
      {"a folder named with its final separator", {{}, std::nullopt, R"(D:\Program Files\)", std::nullopt}, {x64}},
      {"unset and empty folders are skipped", {{}, std::nullopt, "", std::nullopt}, {}},
      {"the user's App Paths entry, quoted, comes first",
       {{R"( "E:\Edge\msedge.exe" )", "", ""}, R"(D:\Program Files (x86))", std::nullopt, std::nullopt},
       {R"(E:\Edge\msedge.exe)", x86}},
      {"the machine's entry naming an install folder is not repeated",
       {{"", x86, x86}, R"(d:\program files (x86))", R"(D:\Program Files)", std::nullopt},
       {x86, x64}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::edgeCandidates(c.hints), c.expected) << c.name;
}
