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

// The file name tasklist and taskkill know the process by.
[[maybe_unused]] std::string imageName(const std::string& exePath) {
  const auto sep = exePath.find_last_of("\\/");
  return sep == std::string::npos ? exePath : exePath.substr(sep + 1);
}

}  // namespace

std::string cmdQuotedPath(const std::string& path) {
  std::string quoted = "\"";
  quoted += replaceAll(path, '%', "\"^%\"");
  quoted += '"';
  return quoted;
}

std::string windowsUpdaterCommandLine(const std::string& cmdExe, const std::string& scriptPath) {
  return "\"" + cmdExe + "\" /d /v:off /s /c \"" + cmdQuotedPath(scriptPath) + "\"";
}

std::string windowsUpdaterBatch() {
  // The paths arrive in the environment and are only ever used as "%NAME%": inside quotes an
  // expanded & ^ ( ) or blank is plain text, and cmd does not expand a value a second time. No
  // ( ) blocks are used, and no `||`: some interpreters (Wine's) run its right side whatever the
  // left side did; `if errorlevel` on the outcome is read the same everywhere. A 1-second pause:
  // `timeout` refuses to run without console input (and is missing in some systems), ping then
  // stands in.
  const std::string pause = "\"%SYS%\\timeout.exe\" /t 1 /nobreak >nul 2>&1 & if errorlevel 1 \"%SYS%\\PING.EXE\" -n 2 "
                            "127.0.0.1 >nul";
  const std::vector<std::string> lines = {
      "@echo off",
      "setlocal EnableExtensions DisableDelayedExpansion",
      // First of all the start signal: the program ends only once it sees it. When the program has
      // given up waiting it has made the folder itself, and this script must change nothing.
      std::string("set \"SIGNAL=%") + kBatchEnvSignal + "%\"",
      "if not defined SIGNAL goto end",
      // setlocal has just set the error level to 0, so only a failed mkdir leaves it at 1.
      "if exist \"%SIGNAL%\\\" goto end",
      "mkdir \"%SIGNAL%\" >nul 2>&1",
      "if errorlevel 1 goto end",
      std::string("set \"SYS=%") + kBatchEnvSystem + "%\"",
      "if not defined SYS set \"SYS=%SystemRoot%\\System32\"",
      "\"%SYS%\\chcp.com\" 65001 >nul 2>&1",
      std::string("set \"NEW=%") + kBatchEnvNew + "%\"",
      std::string("set \"EXE=%") + kBatchEnvExe + "%\"",
      std::string("set \"IMAGE=%") + kBatchEnvImage + "%\"",
      std::string("set \"OLDPID=%") + kBatchEnvPid + "%\"",
      "if not defined EXE goto finish",
      "if not defined IMAGE set \"IMAGE=Brimvault.exe\"",
      "if not defined OLDPID set \"OLDPID=0\"",
      "set \"STAGED=%EXE%" + std::string(kStagedSuffix) + "\"",
      "set \"OLD=%EXE%" + std::string(kReplacedSuffix) + "\"",
      // The old program ends itself right after it has seen the signal: 10 s for that, then that
      // process is ended by force, and after 20 s the script goes on regardless. Both look for the
      // process id and the image name together, so a process that got the id later is left alone.
      "set /a tries=0",
      ":wait",
      "\"%SYS%\\tasklist.exe\" /fi \"PID eq %OLDPID%\" /fi \"IMAGENAME eq %IMAGE%\" /nh 2>nul | \"%SYS%\\find.exe\" \" "
      "%OLDPID% \" >nul",
      "if errorlevel 1 goto ended",
      "set /a tries+=1",
      "if %tries%==10 \"%SYS%\\taskkill.exe\" /f /pid %OLDPID% /fi \"IMAGENAME eq %IMAGE%\" >nul 2>&1",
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
      // A running or scanned executable can be renamed where it cannot be overwritten; a scanner
      // holds a freshly written file for a moment, so every rename here is tried for 10 s.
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
      "set /a tries=0",
      ":placing",
      "move /y \"%STAGED%\" \"%EXE%\" >nul 2>&1",
      "if exist \"%EXE%\" if not exist \"%STAGED%\" goto done",
      "set /a tries+=1",
      "if %tries% geq 10 goto rollback",
      pause,
      "goto placing",
      // The new file would not go in: the old one goes back under its own name.
      ":rollback",
      "set /a tries=0",
      ":restoring",
      "if exist \"%EXE%\" goto failed",
      "move /y \"%OLD%\" \"%EXE%\" >nul 2>&1",
      "if exist \"%EXE%\" goto failed",
      "set /a tries+=1",
      "if %tries% geq 10 goto lastresort",
      pause,
      "goto restoring",
      // A copy makes a new file, which nothing can hold open yet.
      ":lastresort",
      "copy /y /b \"%OLD%\" \"%EXE%\" >nul 2>&1",
      "goto failed",
      ":done",
      "start \"\" \"%EXE%\"",
      "del /f /q \"%NEW%\" >nul 2>&1",
      "del /f /q \"%OLD%\" >nul 2>&1",
      "goto finish",
      // Nothing was replaced: the old version runs again and the download stays for a later look
      // (the next start-up removes it).
      ":failed",
      "del /f /q \"%STAGED%\" >nul 2>&1",
      "start \"\" \"%EXE%\"",
      ":finish",
      "rd \"%SIGNAL%\" >nul 2>&1",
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
  return R"sh(#!/bin/sh
# Brimvault WorkStation updater: waits for the old program to end, puts the downloaded file in its
# place, starts it, then removes the download and this script.
new=$1
exe=$2
pid=$3
signal=$4
userPath=$PATH
PATH=/usr/bin:/bin:$PATH
# First of all the start signal; when the program gave up waiting it made the folder itself, and
# this script changes nothing.
if ! mkdir "$signal" 2>/dev/null; then rm -f "$0"; exit 0; fi
# The old program: that process id, still running this executable (where /proc tells), so a
# process that got the id later is left alone.
ours() {
  kill -0 "$pid" 2>/dev/null || return 1
  [ ! -d "/proc/$pid" ] || [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$exe" ]
}
# The program ends itself once it has seen the signal. Give it 5 s, then end that one process;
# after 10 s go on regardless (a parent that never reaps it leaves it as a zombie).
i=0
while ours; do
  i=$((i + 1))
  if [ "$i" -eq 50 ]; then kill -9 "$pid" 2>/dev/null; fi
  if [ "$i" -ge 100 ]; then break; fi
  sleep 0.1
done
# Renamed into place, so the path never holds a half-copied file; the rename is tried for 10 s. The
# download is removed only once it is in place; after a failure it stays for the next start-up's
# clean-up.
placed=
if cp -f "$new" "$exe.new" && chmod 755 "$exe.new"; then
  i=0
  while [ "$i" -lt 10 ]; do
    if mv -f "$exe.new" "$exe" 2>/dev/null; then placed=1; break; fi
    i=$((i + 1))
    sleep 1
  done
fi
if [ -n "$placed" ]; then
  rm -f "$new"
else
  rm -f "$exe.new"
fi
PATH=$userPath "$exe" </dev/null >/dev/null 2>&1 &
rmdir "$signal" 2>/dev/null
rm -f "$0"
)sh";
}

UpdaterLaunch planUpdaterLaunch(const std::string& tempDir, const std::string& newExePath,
                                const std::string& currentExe, long pid, const std::string& systemDir) {
  UpdaterLaunch launch;
  launch.signalPath = platform::joinPath(tempDir, kStartSignalName);
#ifdef _WIN32
  launch.scriptPath = platform::joinPath(tempDir, kBatchName);
  launch.scriptText = windowsUpdaterBatch();
  // cmd.exe by its full path: CreateProcess does not search PATH for the program it is given.
  launch.program = platform::joinPath(systemDir, "cmd.exe");
  launch.commandLine = windowsUpdaterCommandLine(launch.program, launch.scriptPath);
  launch.environment = {{kBatchEnvNew, newExePath},         {kBatchEnvExe, currentExe},
                        {kBatchEnvPid, std::to_string(pid)}, {kBatchEnvImage, imageName(currentExe)},
                        {kBatchEnvSignal, launch.signalPath}, {kBatchEnvSystem, systemDir}};
  launch.workDir = systemDir;
#else
  (void)systemDir;
  launch.scriptPath = platform::joinPath(tempDir, kShellScriptName);
  launch.scriptText = posixUpdaterScript();
  launch.program = "/bin/sh";
  launch.args = {launch.scriptPath, newExePath, currentExe, std::to_string(pid), launch.signalPath};
#endif
  return launch;
}

}  // namespace update
