/*
 * Measures the root of a Windows path and lists the places Edge may be installed, by string work
 * alone. windowsPathRootLength tells device, long-path, UNC, rooted and drive forms apart through
 * small scanning helpers, and edgeCandidates turns App Paths values and folder variables into an
 * ordered, deduplicated list that win32.cpp then filters to existing files.
 */
#include "platform/win32_paths.h"

namespace platform {

namespace {

bool isSep(char c) { return c == '\\' || c == '/'; }

// Past the next `parts` path components starting at `from`, with the separator after the last.
std::size_t pastComponents(std::string_view path, std::size_t from, int parts) {
  std::size_t i = from;
  for (int p = 0; p < parts; ++p) {
    while (i < path.size() && !isSep(path[i])) ++i;
    // A path that ends inside the components gives its whole length: "\\srv\share" from 2 with 2
    // parts gives 10.
    if (i >= path.size()) return path.size();
    ++i;  // the separator
  }
  return i;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    char b = prefix[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    // Either separator matches the other, so "C:/x" equals "c:\X"; letters are folded for ASCII
    // only.
    if (isSep(a) && isSep(b)) continue;
    if (a != b) return false;
  }
  return true;
}

std::size_t driveRoot(std::string_view path, std::size_t at) {
  // Only the colon is checked, not a letter before it: "C:\x" gives 3, "C:x" gives 2, "x" gives 0.
  if (path.size() >= at + 2 && path[at + 1] == ':') return path.size() >= at + 3 && isSep(path[at + 2]) ? at + 3 : at + 2;
  return at;
}

}  // namespace

std::size_t windowsPathRootLength(std::string_view path) {
  if (path.size() >= 4 && isSep(path[0]) && isSep(path[1]) && (path[2] == '?' || path[2] == '.') && isSep(path[3])) {
    // Device and long-path prefixes: "\\?\UNC\server\share\" or "\\?\C:\".
    if (startsWithNoCase(path.substr(4), "UNC\\")) return pastComponents(path, 8, 2);
    const std::size_t drive = driveRoot(path, 4);
    // With no drive, as in "\\.\PIPE\x", the root runs past the device name: 9.
    return drive > 4 ? drive : pastComponents(path, 4, 1);
  }
  // Plain UNC: "\\srv\share\dir" gives 12, the length of "\\srv\share\".
  if (path.size() >= 2 && isSep(path[0]) && isSep(path[1])) return pastComponents(path, 2, 2);
  if (!path.empty() && isSep(path[0])) return 1;
  return driveRoot(path, 0);
}

std::vector<std::string> edgeCandidates(const EdgeInstallHints& hints) {
  std::vector<std::string> out;
  auto sameNoCase = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && startsWithNoCase(a, b);
  };
  auto add = [&](std::string path) {
    if (path.empty()) return;
    for (const auto& seen : out) {
      if (sameNoCase(seen, path)) return;
    }
    out.push_back(std::move(path));
  };
  for (std::string value : hints.appPaths) {
    // The value is a path, often in quotes; blanks around it are not part of it.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    std::size_t start = value.find_first_not_of(" \t");
    value = start == std::string::npos ? std::string() : value.substr(start);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    add(value);
  }
  // Order is priority: the App Paths values come first, and of duplicates the first spelling is
  // kept.
  for (const auto* folder : {&hints.programFilesX86, &hints.programFiles, &hints.localAppData}) {
    if (!*folder || (*folder)->empty()) continue;
    std::string dir = **folder;
    if (!isSep(dir.back())) dir += '\\';
    add(dir + "Microsoft\\Edge\\Application\\msedge.exe");
  }
  return out;
}

}  // namespace platform
