#include "update/updater_script.h"

#include "platform/platform.h"

namespace update {

namespace {

std::string replaceAll(const std::string& text, char what, const std::string& with) {
  std::string out;
  for (char c : text) {
    if (c == what) {
      out += with;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string cmdQuotedPath(const std::string& path) {
  std::string quoted = "\"";
  quoted += replaceAll(path, '%', "\"^%\"");
  quoted += '"';
  return quoted;
}

std::string windowsUpdaterCommandLine(const std::string& cmdExe, const std::string& scriptPath) {
  return "\"" + cmdExe + "\" /d /s /c \"" + cmdQuotedPath(scriptPath) + "\"";
}

std::string windowsUpdaterBatch() {
  // The paths arrive in the environment and are only ever used as "%NAME%": inside quotes an
  // expanded & ^ ( ) or blank is plain text, and cmd does not expand a value a second time. No
  // ( ) blocks are used. A 1-second pause: `timeout` refuses to run without console input, ping
  // then stands in.
  const std::string pause = "timeout /t 1 /nobreak >nul 2>&1 || ping -n 2 127.0.0.1 >nul";
  const std::vector<std::string> lines = {
      "@echo off",
      "chcp 65001 >nul",
      "setlocal EnableExtensions DisableDelayedExpansion",
      std::string("set \"NEW=%") + kBatchEnvNew + "%\"",
      std::string("set \"EXE=%") + kBatchEnvExe + "%\"",
      std::string("set \"OLDPID=%") + kBatchEnvPid + "%\"",
      "if not defined NEW goto end",
      "if not defined EXE goto end",
      "if not defined OLDPID set \"OLDPID=0\"",
      "set \"STAGED=%EXE%" + std::string(kStagedSuffix) + "\"",
      "set \"OLD=%EXE%" + std::string(kReplacedSuffix) + "\"",
      // The old program ends itself right after starting this script: 10 s for that, then it is
      // ended by force, and after 20 s the script goes on regardless.
      "set /a tries=0",
      ":wait",
      "tasklist /fi \"PID eq %OLDPID%\" /nh 2>nul | find \" %OLDPID% \" >nul || goto ended",
      "set /a tries+=1",
      "if %tries%==10 taskkill /f /pid %OLDPID% >nul 2>&1",
      "if %tries% geq 20 goto ended",
      pause,
      "goto wait",
      ":ended",
      // The new build goes next to the executable first (same volume, so the final move is a
      // rename) and must arrive whole: a failed or short copy changes nothing.
      "if not exist \"%NEW%\" goto failed",
      "del /f /q \"%STAGED%\" >nul 2>&1",
      // Success is read from the files, not from the commands' status (which some interpreters
      // leave stale).
      "copy /y /b \"%NEW%\" \"%STAGED%\" >nul 2>&1",
      "if not exist \"%STAGED%\" goto failed",
      "for %%F in (\"%NEW%\") do set \"want=%%~zF\"",
      "set \"got=\"",
      "for %%F in (\"%STAGED%\") do set \"got=%%~zF\"",
      "if not \"%want%\"==\"%got%\" goto failed",
      // A running or scanned executable can be renamed where it cannot be overwritten; a few
      // tries cover a scanner that holds it for a moment.
      "del /f /q \"%OLD%\" >nul 2>&1",
      "set /a tries=0",
      ":swap",
      "move /y \"%EXE%\" \"%OLD%\" >nul 2>&1",
      "if not exist \"%EXE%\" goto place",
      "set /a tries+=1",
      "if %tries% geq 10 goto failed",
      pause,
      "goto swap",
      ":place",
      "move /y \"%STAGED%\" \"%EXE%\" >nul 2>&1",
      "if exist \"%EXE%\" if not exist \"%STAGED%\" goto done",
      "if not exist \"%EXE%\" move /y \"%OLD%\" \"%EXE%\" >nul 2>&1",
      "goto failed",
      ":done",
      "start \"\" \"%EXE%\"",
      "del /f /q \"%NEW%\" >nul 2>&1",
      "del /f /q \"%OLD%\" >nul 2>&1",
      "goto end",
      // Nothing was replaced: the old version runs again and the download stays for a later look
      // (the next start-up removes it).
      ":failed",
      "del /f /q \"%STAGED%\" >nul 2>&1",
      "start \"\" \"%EXE%\"",
      ":end",
      // Deletes the script while it runs without cmd complaining that it is gone; the next line is
      // reached only where that idiom is not understood.
      "(goto) 2>nul & del \"%~f0\"",
      "del \"%~f0\" & exit /b",
  };
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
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
# Renamed into place, so the path never holds a half-copied file. The download is removed only
# once it is in place; after a failure it stays for the next start-up's clean-up.
if cp -f "$new" "$exe.new" && chmod 755 "$exe.new" && mv -f "$exe.new" "$exe"; then
  rm -f "$new"
else
  rm -f "$exe.new"
fi
PATH=$userPath "$exe" </dev/null >/dev/null 2>&1 &
rm -f "$0"
)";
}

UpdaterLaunch planUpdaterLaunch(const std::string& tempDir, const std::string& newExePath,
                                const std::string& currentExe, long pid, const std::string& systemDir) {
  UpdaterLaunch launch;
#ifdef _WIN32
  launch.scriptPath = platform::joinPath(tempDir, kBatchName);
  launch.scriptText = windowsUpdaterBatch();
  // cmd.exe by its full path: CreateProcess does not search PATH for the program it is given.
  launch.program = platform::joinPath(systemDir, "cmd.exe");
  launch.commandLine = windowsUpdaterCommandLine(launch.program, launch.scriptPath);
  launch.environment = {{kBatchEnvNew, newExePath}, {kBatchEnvExe, currentExe}, {kBatchEnvPid, std::to_string(pid)}};
#else
  (void)systemDir;
  launch.scriptPath = platform::joinPath(tempDir, kShellScriptName);
  launch.scriptText = posixUpdaterScript();
  launch.program = "/bin/sh";
  launch.args = {launch.scriptPath, newExePath, currentExe, std::to_string(pid)};
#endif
  return launch;
}

}  // namespace update
