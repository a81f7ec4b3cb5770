#include "update/updater_script.h"

#include "platform/platform.h"

namespace update {

std::string windowsUpdaterBatch(const std::string& newExePath, const std::string& currentExe) {
  std::string out;
  out += "@echo off\n";
  out += "chcp 65001 >nul\n";
  out += "timeout /t 1 /nobreak >nul\n";
  out += "taskkill /f /im Brimvault.exe >nul 2>&1\n";
  out += "timeout /t 1 /nobreak >nul\n";
  out += "copy /y \"" + newExePath + "\" \"" + currentExe + "\" >nul\n";
  out += "start \"\" \"" + currentExe + "\"\n";
  out += "del \"" + newExePath + "\" >nul 2>&1\n";
  out += "(goto) 2>nul & del \"%~f0\"\n";
  return out;
}

std::string posixUpdaterScript() {
  return R"(#!/bin/sh
# Brimvault WorkStation updater: waits for the old program to end, puts the downloaded file in its
# place, starts it, then removes the download and this script.
new=$1
exe=$2
pid=$3
userPath=$PATH
PATH=/usr/bin:/bin:$PATH
# The program ends itself right after starting this script. Give it 5 s, then end that one
# process; after 10 s go on regardless (a parent that never reaps it leaves it as a zombie).
i=0
while kill -0 "$pid" 2>/dev/null; do
  i=$((i + 1))
  if [ "$i" -eq 50 ]; then kill -9 "$pid" 2>/dev/null; fi
  if [ "$i" -ge 100 ]; then break; fi
  sleep 0.1
done
# Renamed into place, so the path never holds a half-copied file.
if cp -f "$new" "$exe.new" && chmod 755 "$exe.new"; then
  mv -f "$exe.new" "$exe" || rm -f "$exe.new"
else
  rm -f "$exe.new"
fi
PATH=$userPath "$exe" </dev/null >/dev/null 2>&1 &
rm -f "$new"
rm -f "$0"
)";
}

UpdaterLaunch planUpdaterLaunch(const std::string& tempDir, const std::string& newExePath,
                                const std::string& currentExe, long pid) {
  UpdaterLaunch launch;
#ifdef _WIN32
  (void)pid;
  launch.scriptPath = platform::joinPath(tempDir, kBatchName);
  launch.scriptText = windowsUpdaterBatch(newExePath, currentExe);
  launch.program = "cmd.exe";
  launch.args = {"/c", "start", "", launch.scriptPath};
#else
  launch.scriptPath = platform::joinPath(tempDir, kShellScriptName);
  launch.scriptText = posixUpdaterScript();
  launch.program = "/bin/sh";
  launch.args = {launch.scriptPath, newExePath, currentExe, std::to_string(pid)};
#endif
  return launch;
}

}  // namespace update
