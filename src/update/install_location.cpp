#include "update/install_location.h"

#include "platform/file_ops.h"
#include "platform/platform.h"

namespace update {

std::string folderOf(const std::string& exePath) {
  const auto sep = exePath.find_last_of("\\/");
  if (sep == std::string::npos) return "";
  if (sep == 0) return exePath.substr(0, 1);
  return exePath.substr(0, sep);
}

std::string perUserInstallFolder(const std::optional<std::string>& localAppData) {
  const std::string base = localAppData && !localAppData->empty() ? *localAppData : "%LOCALAPPDATA%";
  return base + "\\Programs\\Brimvault";
}

std::optional<InstallRefusal> installFolderRefusal(const std::string& folder, const InstallFolderFacts& facts,
                                                   const std::optional<std::string>& localAppData) {
  const std::string instead = perUserInstallFolder(localAppData);
  if (facts.onNetworkDrive) {
    return InstallRefusal{"Cannot install the update into " + folder + ": it is on a network drive; install the program under " +
                              instead + " instead",
                          "프로그램이 네트워크 드라이브(" + folder +
                              ")에서 실행 중이라 업데이트를 설치할 수 없습니다. 이 PC의 " + instead +
                              " 폴더에 설치한 뒤 그곳에서 실행해 주세요."};
  }
  if (!facts.writeError.empty()) {
    return InstallRefusal{"Cannot install the update into " + folder + ": the folder is not writable (" +
                              facts.writeError + "); install the program under " + instead + " instead",
                          "프로그램 폴더(" + folder + ")에 쓸 수 없어 업데이트를 설치할 수 없습니다. " + instead +
                              " 폴더에 설치한 뒤 그곳에서 실행해 주세요."};
  }
  return std::nullopt;
}

std::string probeFolderWritable(const std::string& folder, long pid) {
  const std::string probe = platform::joinPath(folder, "brimvault_write_probe." + std::to_string(pid) + ".tmp");
  if (auto err = platform::writeFile(probe, "", 0644)) return *err;
  // The swap deletes and renames in this folder, so a folder that takes files but not deletions fails too.
  if (!platform::removeFile(probe)) return "the probe file " + probe + " could not be removed";
  return "";
}

}  // namespace update
