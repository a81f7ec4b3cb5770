/*
 * Unit tests for deciding whether an update may be installed next to the running executable, and
 * for the folder helpers behind that decision. installFolderRefusal turns a probe result into a
 * toast text and a log reason that point to a per-user folder built from the local-app-data value,
 * or from its variable name when it is unset. The helper tests use scratch folders named by the
 * test seed and remove them afterwards.
 */
#include "update/install_location.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/folder_probe.h"

namespace fs = std::filesystem;

TEST(InstallLocation, folderOfTheExecutable) {
  // folderOf cuts at the last separator, either '\\' or '/', but keeps a lone root "/".
  EXPECT_EQ(update::folderOf(R"(C:\Program Files\Brimvault\Brimvault.exe)"), R"(C:\Program Files\Brimvault)");
  EXPECT_EQ(update::folderOf("/opt/bv/Brimvault"), "/opt/bv");
  EXPECT_EQ(update::folderOf("/Brimvault"), "/");
  // A bare file name has no folder, so the result is empty.
  EXPECT_EQ(update::folderOf("Brimvault.exe"), "");
}

TEST(InstallLocation, refusalSaysWhyAndWhereToInstallInstead) {
  const std::string folder = R"(\\fileserver\apps\Brimvault)";
  // The second argument's first member marks a network drive and its second holds a write error.
  // The third argument is the local-app-data folder, to which the suggested install path is
  // appended.
  const auto network = update::installFolderRefusal(folder, {true, ""}, std::string(R"(C:\Users\kim\AppData\Local)"));
  ASSERT_TRUE(network);
  EXPECT_NE(network->toastText.find("네트워크 드라이브"), std::string::npos);
  EXPECT_NE(network->toastText.find(R"(C:\Users\kim\AppData\Local\Programs\Brimvault)"), std::string::npos);
  EXPECT_EQ(network->logReason, R"(Cannot install the update into \\fileserver\apps\Brimvault: it is on a network drive; )"
                                R"(install the program under C:\Users\kim\AppData\Local\Programs\Brimvault instead)");

  const auto locked = update::installFolderRefusal(R"(C:\Program Files\Brimvault)", {false, "open x: Access is denied"},
                                                   std::nullopt);
  ASSERT_TRUE(locked);
  EXPECT_NE(locked->toastText.find("쓸 수 없어"), std::string::npos);
  // With no local-app-data value, the toast shows the variable's name literally.
  EXPECT_NE(locked->toastText.find(R"(%LOCALAPPDATA%\Programs\Brimvault)"), std::string::npos) << "variable unset";
  EXPECT_NE(locked->logReason.find("(open x: Access is denied)"), std::string::npos);

  // A local folder with no write error gives no refusal.
  EXPECT_FALSE(update::installFolderRefusal(R"(C:\Users\kim\AppData\Local\Programs\Brimvault)", {false, ""}, std::nullopt));
}

TEST(InstallLocation, writableProbeLeavesNothingBehind) {
  const fs::path dir = fs::temp_directory_path() / ("install-probe-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir / "app folder");
  // An empty result means the probe file was written; the emptiness check then shows it was also
  // removed.
  EXPECT_EQ(update::probeFolderWritable((dir / "app folder").string(), 42), "");
  EXPECT_TRUE(fs::is_empty(dir / "app folder"));
  // A "folder" that is a file takes no probe: the error names what failed.
  std::ofstream(dir / "file") << "x";
  const std::string err = update::probeFolderWritable((dir / "file").string(), 42);
  // The number passed in becomes part of the probe file name, and the error text names that file.
  EXPECT_NE(err.find("brimvault_write_probe.42.tmp"), std::string::npos) << err;
  fs::remove_all(dir);
}

TEST(FolderProbe, uncPathsInBothSlashDirections) {
  struct Case {
    const char* path;
    bool unc;
  };
  // Only the share forms, in either slash direction and with the long "\\?\UNC\" prefix, count as
  // UNC; drive paths behind "\\?\" or "\\.\", and a bare "\\", do not.
  const Case cases[] = {
      {R"(\\server\share\Brimvault.exe)", true},
      {"//server/share/Brimvault.exe", true},
      {R"(\\?\UNC\server\share\Brimvault.exe)", true},
      {R"(\\?\C:\Program Files\Brimvault.exe)", false},
      {R"(\\.\C:\Brimvault.exe)", false},
      {R"(C:\Program Files\Brimvault.exe)", false},
      {"/opt/bv/Brimvault", false},
      {R"(\\)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::isUncPath(c.path), c.unc) << c.path;
}

TEST(FolderProbe, exclusiveFolderHasExactlyOneWinner) {
  const fs::path dir = fs::temp_directory_path() / ("folder-claim-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string signal = (dir / "brimvault_updater.started").string();
  // The second create and the second remove both fail, so each call succeeds only for the caller
  // that changed the folder's state.
  EXPECT_TRUE(platform::createFolderExclusive(signal));
  EXPECT_FALSE(platform::createFolderExclusive(signal));
  EXPECT_TRUE(platform::removeEmptyFolder(signal));
  EXPECT_FALSE(platform::removeEmptyFolder(signal));
  EXPECT_FALSE(platform::isOnNetworkDrive(dir.string()));
  fs::remove_all(dir);
}
