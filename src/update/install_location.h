// Can the update be installed where the program runs? The script renames the executable aside and
// moves the new file in beside it, so its folder must take new files and deletions, and a network
// share is refused: a rename there races with other PCs running the same file.
#pragma once

#include <optional>
#include <string>

namespace update {

struct InstallFolderFacts {
  bool onNetworkDrive = false;
  std::string writeError;  // why a probe file could not be created or removed; "" when it could
};

struct InstallRefusal {
  std::string logReason;  // English, for the "[Updater] ..." line
  std::string toastText;  // Korean, for the update toast: why, and where to install instead
};

// The folder that holds `exePath` (either slash direction); "" when there is none.
[[nodiscard]] std::string folderOf(const std::string& exePath);

// Where a user can always install: %LOCALAPPDATA%\Programs\Brimvault, spelled out with the
// variable's value when it is known.
[[nodiscard]] std::string perUserInstallFolder(const std::optional<std::string>& localAppData);

// nullopt: the folder will do.
[[nodiscard]] std::optional<InstallRefusal> installFolderRefusal(const std::string& folder,
                                                                 const InstallFolderFacts& facts,
                                                                 const std::optional<std::string>& localAppData);

// Creates and removes a probe file named after the process id in `folder`; the error text when
// either step fails, "" when both succeed.
[[nodiscard]] std::string probeFolderWritable(const std::string& folder, long pid);

}  // namespace update
