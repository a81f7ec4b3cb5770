/*
 * Tests the search for the agy program against a pretend machine: Machine answers environment
 * lookups, file kinds and executability from its sets. Each case names the path expected, or an
 * empty string when the search fails.
 */
#include "agy/agy_cli.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

namespace {

// A pretend machine: environment variables, files, folders and which files may be executed.
struct Machine {
  std::map<std::string, std::string> env;
  std::set<std::string> files;
  std::set<std::string> folders;
  std::set<std::string> executables;

  // A path in folders reads as Folder, one in files or executables as Other, anything else as
  // Missing; only paths in executables may be executed.
  agy::AgySearchEnv search() const {
    return agy::AgySearchEnv{
        [this](const char* name) -> std::optional<std::string> {
          auto it = env.find(name);
          if (it == env.end()) return std::nullopt;
          return it->second;
        },
        [this](const std::string& p) {
          if (folders.count(p)) return platform::FileKind::Folder;
          return files.count(p) || executables.count(p) ? platform::FileKind::Other : platform::FileKind::Missing;
        },
        [this](const std::string& p) { return executables.count(p) > 0; }};
  }
};

}  // namespace

TEST(AgyDiscovery, candidatesInOrderThenPathSearch) {
  struct Case {
    const char* name;
    Machine machine;
    const char* found;
  };
  // The cases bear out this order: a non-empty AGY_PATH that is not a folder wins, executable or
  // not; then .gemini/bin/agy.exe and then AppData/Local/agy/bin/agy.exe under USERPROFILE, or
  // under HOME when USERPROFILE is empty or unset, a trailing slash on HOME adding none; then PATH
  // entries in order, trying only the name agy and only executable files. The first executable hit
  // under an empty or relative PATH entry ends the search with nothing, even when a later absolute
  // entry would match.
  const std::vector<Case> cases{
      {"AGY_PATH first, executable or not",
       {{{"AGY_PATH", "/opt/agy/agy.exe"}, {"HOME", "/home/kim"}, {"PATH", "/usr/bin"}},
        {"/opt/agy/agy.exe", "/home/kim/.gemini/bin/agy.exe"},
        {},
        {"/usr/bin/agy"}},
       "/opt/agy/agy.exe"},
      {"AGY_PATH naming a folder is passed over",
       {{{"AGY_PATH", "/opt/agy"}, {"HOME", "/home/kim"}}, {"/home/kim/AppData/Local/agy/bin/agy.exe"}, {"/opt/agy"}, {}},
       "/home/kim/AppData/Local/agy/bin/agy.exe"},
      {"AGY_PATH missing file: PATH decides",
       {{{"AGY_PATH", "/nowhere/agy.exe"}, {"PATH", "/usr/local/bin:/usr/bin"}}, {}, {}, {"/usr/bin/agy"}},
       "/usr/bin/agy"},
      {"empty AGY_PATH is unset", {{{"AGY_PATH", ""}, {"PATH", "/usr/bin"}}, {""}, {}, {"/usr/bin/agy"}}, "/usr/bin/agy"},
      {".gemini before AppData",
       {{{"HOME", "/home/kim/"}},
        {"/home/kim/.gemini/bin/agy.exe", "/home/kim/AppData/Local/agy/bin/agy.exe"},
        {},
        {}},
       "/home/kim/.gemini/bin/agy.exe"},
      {"USERPROFILE wins over HOME",
       {{{"USERPROFILE", "/mnt/c/Users/kim"}, {"HOME", "/home/kim"}},
        {"/mnt/c/Users/kim/.gemini/bin/agy.exe", "/home/kim/.gemini/bin/agy.exe"},
        {},
        {}},
       "/mnt/c/Users/kim/.gemini/bin/agy.exe"},
      {"empty USERPROFILE falls back to HOME",
       {{{"USERPROFILE", ""}, {"HOME", "/home/kim"}}, {"/home/kim/.gemini/bin/agy.exe"}, {}, {}},
       "/home/kim/.gemini/bin/agy.exe"},
      {"home candidate that is a folder", {{{"HOME", "/h"}}, {}, {"/h/.gemini/bin/agy.exe"}, {}}, ""},
      {"PATH in order, no extensions tried",
       {{{"PATH", "/a:/b:/c"}}, {"/a/agy.exe"}, {}, {"/b/agy", "/c/agy"}},
       "/b/agy"},
      {"PATH file that may not be executed is skipped",
       {{{"PATH", "/a:/b"}}, {"/a/agy"}, {}, {"/b/agy"}},
       "/b/agy"},
      {"hit in the current folder fails the search", {{{"PATH", ":/usr/bin"}}, {}, {}, {"./agy", "/usr/bin/agy"}}, ""},
      {"hit through a relative entry fails the search",
       {{{"PATH", "bin:/usr/bin"}}, {}, {}, {"bin/agy", "/usr/bin/agy"}},
       ""},
      {"current folder after an absolute hit is never reached", {{{"PATH", "/usr/bin:."}}, {}, {}, {"./agy", "/usr/bin/agy"}},
       "/usr/bin/agy"},
      {"nothing anywhere", {{{"HOME", "/home/kim"}, {"PATH", "/usr/bin"}}, {}, {}, {}}, ""},
      {"no PATH at all", {{}, {}, {}, {"./agy"}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(agy::findAgyBinary(c.machine.search()), c.found) << c.name;
}
