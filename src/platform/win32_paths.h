// Windows path prefixes, as pure text so that both systems test them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How many leading characters of `path` name its root, which exists (or not) as a whole and is never
// created folder by folder: "C:\" (3), "\\server\share\" (through the share's separator),
// "\\?\C:\", "\\?\UNC\server\share\", a lone leading "\" (1); 0 for a relative path. A root
// without its final separator ("C:", "\\server\share") counts whole.
[[nodiscard]] std::size_t windowsPathRootLength(std::string_view path);

// What the system says about where Edge is installed.
struct EdgeInstallHints {
  // The default values of the "App Paths\msedge.exe" registry key: the user's (HKCU), then the
  // machine's (HKLM); either may be absent, quoted or empty.
  std::vector<std::string> appPaths;
  // %ProgramFiles(x86)%, %ProgramFiles%, %LOCALAPPDATA% (a per-user install), in this order.
  std::optional<std::string> programFilesX86;
  std::optional<std::string> programFiles;
  std::optional<std::string> localAppData;
};

// Where to look for msedge.exe, in order, without repeats (paths compared without regard to case):
// the App Paths values first, then "Microsoft\Edge\Application\msedge.exe" under each folder.
[[nodiscard]] std::vector<std::string> edgeCandidates(const EdgeInstallHints& hints);

}  // namespace platform
