#include "update/updater_script.h"

#include <array>

#include <gtest/gtest.h>

TEST(UpdaterBatch, nineLinesExactlyWithEveryPathQuoted) {
  struct Case {
    const char* name;
    const char* newExe;
    const char* currentExe;
  };
  constexpr std::array cases{
      Case{"plain", R"(C:\Users\kim\AppData\Local\Temp\brimvault_new.exe)", R"(C:\Brimvault\Brimvault.exe)"},
      Case{"blanks and Korean", R"(C:\Users\김 직원\AppData\Local\Temp\brimvault_new.exe)",
           R"(C:\Program Files\브림볼트 워크스테이션\Brimvault.exe)"},
      Case{"other file name", R"(D:\tmp\brimvault_new.exe)", R"(D:\apps\bv-2.2.0.exe)"},
  };
  for (const auto& c : cases) {
    const std::string expected = std::string("@echo off\n") +            //
                                 "chcp 65001 >nul\n" +                    //
                                 "timeout /t 1 /nobreak >nul\n" +         //
                                 "taskkill /f /im Brimvault.exe >nul 2>&1\n" +
                                 "timeout /t 1 /nobreak >nul\n" +         //
                                 "copy /y \"" + c.newExe + "\" \"" + c.currentExe + "\" >nul\n" +
                                 "start \"\" \"" + c.currentExe + "\"\n" +  //
                                 "del \"" + c.newExe + "\" >nul 2>&1\n" +   //
                                 "(goto) 2>nul & del \"%~f0\"\n";
    const std::string batch = update::windowsUpdaterBatch(c.newExe, c.currentExe);
    EXPECT_EQ(batch, expected) << c.name;
    EXPECT_EQ(std::count(batch.begin(), batch.end(), '\n'), 9) << c.name;
    EXPECT_EQ(batch.find('\r'), std::string::npos) << c.name;
  }
}

TEST(UpdaterBatch, posixLaunchPassesPathsAsArgumentsNotAsScriptText) {
  const std::string hostile = "/tmp/x\"; rm -rf ~; echo \"$(id)`id`'";
  auto launch = update::planUpdaterLaunch("/tmp/bv tmp", hostile, "/opt/bv/Brimvault", 4242);
  EXPECT_EQ(launch.scriptPath, "/tmp/bv tmp/brimvault_updater.sh");
  EXPECT_EQ(launch.program, "/bin/sh");
  const std::vector<std::string> args{"/tmp/bv tmp/brimvault_updater.sh", hostile, "/opt/bv/Brimvault", "4242"};
  EXPECT_EQ(launch.args, args);
  EXPECT_EQ(launch.scriptText, update::posixUpdaterScript());
  EXPECT_EQ(launch.scriptText.find(hostile), std::string::npos);
}
