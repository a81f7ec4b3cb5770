// POSIX side of platform/folder_probe.h.
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "platform/folder_probe.h"

namespace platform {

bool isOnNetworkDrive(const std::string& path) {
  if (isUncPath(path)) return true;
  struct statfs fs{};
  if (::statfs(path.c_str(), &fs) != 0) return false;
  // NFS, SMB, CIFS, SMB2 and FUSE (sshfs and the like) by their file-system magic numbers.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969ul: case 0x517Bul: case 0xFF534D42ul: case 0xFE534D42ul: case 0x65735546ul: return true;
    default: return false;
  }
}

bool createFolderExclusive(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

bool removeEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

}  // namespace platform
