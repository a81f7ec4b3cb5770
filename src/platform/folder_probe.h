// Facts about a folder that the self-update needs before it downloads anything: is it on another
// machine, and an exclusive marker folder that two processes can race for (the updater script's
// start signal).
#pragma once

#include <string>

namespace platform {

// A UNC path (\\server\share\..., \\?\UNC\server\...), in either slash direction. Drive paths and
// the local long-path prefix (\\?\C:\...) are not.
[[nodiscard]] bool isUncPath(const std::string& path);

// The path lies on another machine: a UNC path or, on Windows, a drive GetDriveTypeW reports as
// DRIVE_REMOTE (a mapped network drive). POSIX: an NFS, SMB/CIFS or FUSE-SSH mount.
[[nodiscard]] bool isOnNetworkDrive(const std::string& path);

// Creates the folder only when nothing exists at `path`; false when something does or it cannot be
// made. Both the program and the updater script (cmd's `mkdir`, sh's `mkdir`) use this, so exactly
// one of them wins.
bool createFolderExclusive(const std::string& path);

// Removes an empty folder; false when missing or not empty.
bool removeEmptyFolder(const std::string& path);

}  // namespace platform
