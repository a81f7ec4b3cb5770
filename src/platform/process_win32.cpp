// Windows side of the child-process runner: CreateProcessW with the standard argument quoting, no
// window (CREATE_NO_WINDOW), only its own handles inherited, standard output through a pipe read on
// a thread, and a job object so that the time-out kill reaches whatever the child started.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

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

// Reads the pipe with blocking reads on a thread of its own until the pipe closes, so the caller
// waits on a handle instead of polling (a child that has ended while a grandchild still holds the
// pipe would otherwise turn the poll into a busy loop). The state is shared: should a descendant
// that escaped the job keep the pipe open, the thread is left behind and finishes on its own.
struct PipeReader {
  struct Shared {
    HANDLE pipe = nullptr;
    std::mutex mu;
    std::string out;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  HANDLE thread = nullptr;

  static DWORD WINAPI run(void* param) {
    auto* holder = static_cast<std::shared_ptr<Shared>*>(param);
    std::shared_ptr<Shared> s = std::move(*holder);
    delete holder;
    char buf[16384];
    for (;;) {
      DWORD n = 0;
      if (!::ReadFile(s->pipe, buf, sizeof buf, &n, nullptr) || n == 0) break;
      std::lock_guard lock(s->mu);
      s->out.append(buf, n);
    }
    ::CloseHandle(s->pipe);
    return 0;
  }

  // Takes over `pipe`; false when no thread could be started (the pipe is then closed).
  bool start(HANDLE pipe) {
    shared->pipe = pipe;
    auto* holder = new std::shared_ptr<Shared>(shared);
    thread = ::CreateThread(nullptr, 0, &PipeReader::run, holder, 0, nullptr);
    if (!thread) {
      delete holder;
      ::CloseHandle(pipe);
      return false;
    }
    return true;
  }

  // True when the pipe has closed within `ms`.
  bool waitClosed(DWORD ms) const { return ::WaitForSingleObject(thread, ms) == WAIT_OBJECT_0; }

  // Stops a read that a descendant keeps waiting; what arrived so far is kept.
  void abandon() const { ::CancelSynchronousIo(thread); }

  std::string take() {
    std::lock_guard lock(shared->mu);
    return shared->out;
  }

  ~PipeReader() {
    if (thread) ::CloseHandle(thread);
  }
};

DWORD millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

}  // namespace

std::string ProcessResult::errorText() const {
  if (!started) return startError;
  if (killed) return kStoppedAtTimeLimit;
  if (exitStatus != 0) return "exit status " + std::to_string(exitStatus);
  return "";
}

ProcessResult runProcess(const ProcessCommand& command) {
  ProcessResult result;
  auto startFailure = [&](DWORD code) {
    result.startError = "start " + command.program + ": " + win32::errorText(code);
    return result;
  };
  auto refuse = [&](const std::string& why) {
    result.startError = "start " + command.program + ": " + why;
    return result;
  };

  // cmd.exe would run a batch file and read our arguments by its own rules, where a crafted text
  // becomes a command of its own.
  if (isBatchFile(command.program)) return refuse("batch files (.bat, .cmd) are not started");
  std::wstring commandLine = widen(windowsCommandLine(command.program, command.args));
  if (auto tooLong = commandLineLengthError(commandLine.size()); !tooLong.empty()) return refuse(tooLong);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return startFailure(::GetLastError());
  Handle reader(readEnd);
  Handle writer(writeEnd);
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  Handle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr));
  const bool haveNul = nul.h && nul.h != INVALID_HANDLE_VALUE;

  // Only these handles reach the child, whatever else this process holds inheritable at the moment
  // (another child's pipe, started by another thread, must not leak into this one).
  HANDLE handles[2] = {writeEnd, nul.h};
  SIZE_T attrSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::string attrStore(attrSize, '\0');
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrStore.data());
  if (!::InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize)) return startFailure(::GetLastError());
  if (!::UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   haveNul ? sizeof handles : sizeof(HANDLE), nullptr, nullptr)) {
    const DWORD err = ::GetLastError();
    ::DeleteProcThreadAttributeList(attrs);
    return startFailure(err);
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul.h;
  si.StartupInfo.hStdOutput = writeEnd;
  si.StartupInfo.hStdError = nul.h;
  si.lpAttributeList = attrs;

  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.h) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Should this process die, the child and its descendants go with it.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }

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
  // In the job before it runs a single instruction, so nothing it starts can slip out. Where the
  // assignment is refused, the time-out ends the child itself instead of an empty job.
  if (job.h && !::AssignProcessToJobObject(job.h, pi.hProcess)) {
    ::CloseHandle(job.h);
    job.h = nullptr;
  }
  ::ResumeThread(pi.hThread);
  result.started = true;

  PipeReader output;
  if (!output.start(reader.h)) {
    reader.h = nullptr;
    ::TerminateProcess(process.h, kKilledExitCode);
    ::WaitForSingleObject(process.h, INFINITE);
    result.killed = true;
    return result;
  }
  reader.h = nullptr;  // the reader thread owns and closes it

  const bool limited = command.timeout.count() > 0;
  const auto deadline = startedAt + command.timeout;
  auto kill = [&] {
    // A child that ended by itself just as the time ran out did not need the kill.
    if (::WaitForSingleObject(process.h, 0) == WAIT_OBJECT_0) return;
    if (!job.h || !::TerminateJobObject(job.h, kKilledExitCode)) ::TerminateProcess(process.h, kKilledExitCode);
    result.killed = true;
  };
  if (!output.waitClosed(limited ? millisecondsUntil(deadline) : INFINITE)) {
    kill();
    // What is still buffered is read for a short while; a descendant that escaped the job must not
    // hold the caller for ever.
    if (!output.waitClosed(static_cast<DWORD>(kDrainAfterKill.count() * 1000))) output.abandon();
  }

  // A child may close its output and still run on; the time limit covers that wait too.
  if (!result.killed) {
    const DWORD waitMs = limited ? millisecondsUntil(deadline) : INFINITE;
    if (::WaitForSingleObject(process.h, waitMs) == WAIT_TIMEOUT) kill();
  }
  ::WaitForSingleObject(process.h, INFINITE);
  DWORD code = 0;
  if (::GetExitCodeProcess(process.h, &code)) result.exitStatus = static_cast<int>(code);
  // Once the child is gone the pipe ends too, unless a descendant outside the job still holds it.
  if (!output.waitClosed(static_cast<DWORD>(kDrainAfterKill.count() * 1000))) output.abandon();
  result.output = output.take();
  return result;
}

long processId() { return static_cast<long>(::GetCurrentProcessId()); }

}  // namespace platform
