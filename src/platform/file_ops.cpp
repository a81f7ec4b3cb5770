// The parts of the file operations that need no system call of their own.
#include "platform/file_ops.h"

namespace platform {

std::optional<std::string> writeFile(const std::string& path, std::string_view content, int mode) {
  OutputFile file;
  if (auto err = file.open(path, mode)) return err;
  if (auto err = file.write(content)) return err;
  file.close();
  return std::nullopt;
}

}  // namespace platform
