// Windows path prefixes, as pure text so that both systems test them.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// How many leading characters of `path` name its root, which exists (or not) as a whole and is never
// created folder by folder: "C:\" (3), "\\server\share\" (through the share's separator),
// "\\?\C:\", "\\?\UNC\server\share\", a lone leading "\" (1); 0 for a relative path. A root
// without its final separator ("C:", "\\server\share") counts whole.
[[nodiscard]] std::size_t windowsPathRootLength(std::string_view path);

}  // namespace platform
