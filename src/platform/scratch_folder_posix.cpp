#include "platform/scratch_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/platform.h"

namespace platform {

std::optional<std::string> ScratchFolder::create(const std::string& parent, std::string_view prefix,
                                                 ScratchFolder* out) {
  std::string pattern = joinPath(parent, std::string(prefix) + "XXXXXX");
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkdtemp makes the folder 0700 under a name it chose, in one step.
  if (::mkdtemp(buf.data()) == nullptr) return std::string(std::strerror(errno));
  out->remove();
  out->path_ = buf.data();
  return std::nullopt;
}

void ScratchFolder::remove() {
  if (path_.empty()) return;
  std::error_code ec;  // links inside are removed, never followed
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

}  // namespace platform
