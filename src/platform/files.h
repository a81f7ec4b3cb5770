// File operations of the platform layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The whole file, or nullopt when it cannot be read.
[[nodiscard]] std::optional<std::string> readFile(const std::string& path);

// Replaces the file's content atomically: a temporary file beside it is written, flushed to disk and
// renamed over it, so readers and a crash see either the old or the new content, never a mix.
// Returns the error text on failure (the old file is then untouched).
[[nodiscard]] std::optional<std::string> replaceFile(const std::string& path, std::string_view content, int mode);

// Creates the folder with all missing parents; false on failure.
bool makeDirs(const std::string& path, int mode);

// The folder for roaming application data: APPDATA; here, when unset, the XDG config folder.
[[nodiscard]] std::string appDataDir();

}  // namespace platform
