// File operations the self-update and the CLI discovery need beyond platform/files.h: streaming
// writes with chosen permission bits, chunked reads, removal and simple probes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class FileKind { Missing, Folder, Other };

// What is at `path` (links followed). Other = anything that is not a folder.
[[nodiscard]] FileKind fileKind(const std::string& path);

// A file, not a folder, that this process may execute.
[[nodiscard]] bool isExecutableFile(const std::string& path);

// Deletes the file; false when it is missing or cannot be deleted.
bool removeFile(const std::string& path);

// Renames the file, replacing a file already at `to`; false when it could not.
bool renameReplacing(const std::string& from, const std::string& to);

// Creates or empties the file (permission bits `mode` when it is created) and writes `content`.
// Returns the error text on failure.
[[nodiscard]] std::optional<std::string> writeFile(const std::string& path, std::string_view content, int mode);

// Hands the file's bytes to `onChunk` piece by piece; returns the error text on failure.
[[nodiscard]] std::optional<std::string> readFileChunks(const std::string& path,
                                                        const std::function<void(std::string_view)>& onChunk);

// A file written piece by piece, closed when the object goes away.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or empties the file (permission bits `mode` when it is created); the error text on failure.
  [[nodiscard]] std::optional<std::string> open(const std::string& path, int mode);
  [[nodiscard]] std::optional<std::string> write(std::string_view data);
  void close();
  [[nodiscard]] bool isOpen() const { return handle_ != -1; }

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE on Windows
  std::string path_;
};

// A file every write of which lands at its current end, also when other processes append to it
// at the same time (the debug log). Opened for reading and writing, created when missing (permission
// bits `mode`; on Windows: not read-only), closed when the object goes away.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // The error text on failure.
  [[nodiscard]] std::optional<std::string> open(const std::string& path, int mode);
  // Writes the whole record in one append; false when it could not.
  bool append(std::string_view data);
  // Waits until what was appended is on the disk, not only in the system's cache; false when it
  // could not say so.
  bool flushToDisk();
  void close();
  [[nodiscard]] bool isOpen() const { return handle_ != -1; }
  // The file's current size, appends of other processes included; nullopt when not open.
  [[nodiscard]] std::optional<std::uint64_t> size() const;
  // Whether `path` still names the open file (another process may have renamed it away).
  [[nodiscard]] bool isFileAt(const std::string& path) const;

 private:
  std::intptr_t handle_ = -1;
};

// Writes to the process's standard error stream (nothing visible in a windowed program).
void writeStandardError(std::string_view data);

}  // namespace platform
