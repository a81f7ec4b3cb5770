#include "platform/folder_probe.h"

namespace platform {

bool isUncPath(const std::string& path) {
  auto sep = [&](std::size_t i) { return i < path.size() && (path[i] == '\\' || path[i] == '/'); };
  if (!sep(0) || !sep(1)) return false;
  // \\?\ and \\.\ are local-device prefixes; only \\?\UNC\ behind them names a share.
  if (path.size() > 3 && (path[2] == '?' || path[2] == '.') && sep(3)) {
    const std::string rest = path.substr(4, 4);
    return rest.size() == 4 && (rest[0] == 'U' || rest[0] == 'u') && (rest[1] == 'N' || rest[1] == 'n') &&
           (rest[2] == 'C' || rest[2] == 'c') && (rest[3] == '\\' || rest[3] == '/');
  }
  // \\server: a name must follow.
  return path.size() > 2 && !sep(2);
}

}  // namespace platform
