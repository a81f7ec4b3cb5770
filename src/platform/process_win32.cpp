// Windows side of the child-process runner: CreateProcessW with the standard argument quoting, no
// window (CREATE_NO_WINDOW), standard output through a pipe, and a job object so that the time-out
// kill reaches whatever the child started.
#include <windows.h>

#include <algorithm>
#include <chrono>

#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/win32_text.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using win32::widen;

// After the kill, what is still buffered in the pipe is read for at most this long; a descendant
// that escaped the job must not hold the caller forever.
constexpr auto kDrainAfterKill = std::chrono::seconds(2);
// The exit code a time-out kill gives the child, as TerminateProcess callers conventionally do.
constexpr UINT kKilledExitCode = 1;

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v) {}
  ~Handle() {
    if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

enum class Pipe { Data, Empty, Closed };

// Takes what the pipe holds without blocking.
Pipe readAvailable(HANDLE pipe, std::string& out) {
  DWORD avail = 0;
  if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr)) return Pipe::Closed;
  if (avail == 0) return Pipe::Empty;
  char buf[16384];
  DWORD n = 0;
  if (!::ReadFile(pipe, buf, std::min<DWORD>(avail, sizeof buf), &n, nullptr)) return Pipe::Closed;
  out.append(buf, n);
  return Pipe::Data;
}

// Reads until the pipe closes (true) or the deadline passes (false). The child's exit is watched
// between reads, so a quiet child costs no busy loop.
bool readUntil(HANDLE pipe, HANDLE process, std::string& out, Clock::time_point deadline, bool limited) {
  for (;;) {
    const Pipe p = readAvailable(pipe, out);
    if (p == Pipe::Closed) return true;
    if (p == Pipe::Data) continue;
    if (limited && Clock::now() >= deadline) return false;
    // Wakes at once when the child ends; otherwise looks at the pipe again shortly.
    ::WaitForSingleObject(process, 5);
  }
}

}  // namespace

std::string ProcessResult::errorText() const {
  if (!started) return startError;
  if (exitStatus != 0) return "exit status " + std::to_string(exitStatus);
  return "";
}

ProcessResult runProcess(const ProcessCommand& command) {
  ProcessResult result;
  auto startFailure = [&](DWORD code) {
    result.startError = "start " + command.program + ": " + win32::errorText(code);
    return result;
  };

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return startFailure(::GetLastError());
  Handle reader(readEnd);
  Handle writer(writeEnd);
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  Handle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr));

  // Only these three handles reach the child, whatever else the caller holds inheritable.
  HANDLE handles[2] = {writeEnd, nul.h};
  SIZE_T attrSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::string attrStore(attrSize, '\0');
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrStore.data());
  if (!::InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize)) return startFailure(::GetLastError());
  ::UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                              nul.h && nul.h != INVALID_HANDLE_VALUE ? sizeof handles : sizeof(HANDLE), nullptr,
                              nullptr);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul.h;
  si.StartupInfo.hStdOutput = writeEnd;
  si.StartupInfo.hStdError = nul.h;

  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.h) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Should this process die, the child and its descendants go with it.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }

  std::wstring commandLine = widen(windowsCommandLine(command.program, command.args));
  const std::wstring workDir = widen(command.workDir);
  PROCESS_INFORMATION pi{};
  const auto startedAt = Clock::now();
  const BOOL ok = ::CreateProcessW(widen(command.program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                                       EXTENDED_STARTUPINFO_PRESENT,
                                   nullptr, command.workDir.empty() ? nullptr : workDir.c_str(), &si.StartupInfo, &pi);
  const DWORD startError = ::GetLastError();
  ::DeleteProcThreadAttributeList(attrs);
  // The child holds its own copy of the write end; ours must go, or the pipe never reports its end.
  ::CloseHandle(writer.h);
  writer.h = nullptr;
  if (!ok) return startFailure(startError);
  Handle process(pi.hProcess);
  Handle thread(pi.hThread);
  // In the job before it runs a single instruction, so nothing it starts can slip out.
  if (job.h) ::AssignProcessToJobObject(job.h, pi.hProcess);
  ::ResumeThread(pi.hThread);
  result.started = true;

  const bool limited = command.timeout.count() > 0;
  const auto deadline = startedAt + command.timeout;
  auto kill = [&] {
    // A child that ended by itself just as the time ran out did not need the kill.
    if (::WaitForSingleObject(process.h, 0) == WAIT_OBJECT_0) return;
    if (!job.h || !::TerminateJobObject(job.h, kKilledExitCode)) ::TerminateProcess(process.h, kKilledExitCode);
    result.killed = true;
  };
  if (!readUntil(reader.h, process.h, result.output, deadline, limited)) {
    kill();
    (void)readUntil(reader.h, process.h, result.output, Clock::now() + kDrainAfterKill, true);
  }

  // A child may close its output and still run on; the time limit covers that wait too.
  if (!result.killed) {
    DWORD waitMs = INFINITE;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      waitMs = static_cast<DWORD>(std::max<long long>(left, 0));
    }
    if (::WaitForSingleObject(process.h, waitMs) == WAIT_TIMEOUT) kill();
  }
  ::WaitForSingleObject(process.h, INFINITE);
  DWORD code = 0;
  if (::GetExitCodeProcess(process.h, &code)) result.exitStatus = static_cast<int>(code);
  return result;
}

long processId() { return static_cast<long>(::GetCurrentProcessId()); }

}  // namespace platform
