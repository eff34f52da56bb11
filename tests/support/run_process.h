// Runs a program as a real process and collects exit status, stdout and stderr.
// POSIX: fork and execv; Windows: CreateProcessW with a quoted command line.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cwchar>
#include <thread>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"
#ifdef _WIN32
#include "foundation/platform/win32_text.h"
#include "start_process_win32.h"
#endif

namespace linkwacht::testing {

#ifdef _WIN32
// Windows has no such limits or users: a test that needs them skips itself.
using rlim_t = std::uint64_t;
using uid_t = unsigned;
#endif

struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
  bool timed_out = false;  // killed by the watchdog of run_process_limited
  int signal = 0;          // the signal that ended the process, 0 when it exited
};

// Faults and bounds for a child process.
struct ProcessLimits {
  // The watchdog kills the child after this long (a hang, not a speed test).
  std::chrono::seconds watchdog{120};
  // RLIMIT_FSIZE in bytes: writes beyond it fail with EFBIG ("disk full").
  std::optional<rlim_t> file_size_limit;
  // Runs the child as this user and group (needs root): permissions then count.
  std::optional<uid_t> user;
  // RLIMIT_AS in bytes: allocations beyond it fail ("out of memory").
  std::optional<rlim_t> address_space_limit;
};

// `env` entries are "NAME=value" added to (or replacing in) the current environment;
// "NAME" alone removes a variable.
inline ProcessResult run_process_limited(const std::vector<std::string>& argv,
                                         const std::vector<std::string>& env,
                                         const std::filesystem::path& cwd,
                                         const ProcessLimits& limits);

inline ProcessResult run_process(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env = {},
                                 const std::filesystem::path& cwd = {}) {
  return run_process_limited(argv, env, cwd, ProcessLimits{std::chrono::seconds(3600), {}, {}, {}});
}

#ifdef _WIN32
namespace detail {

// The program's own conversions and quoting: the child reads back exactly
// the argv the program itself would hand on.
using platform::win32::command_line;
using platform::win32::widen;

inline bool same_name(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The current environment with the entries of `env` applied, as the block
// CreateProcessW takes (names compare without case, as Windows' do).
inline std::wstring environment_block(const std::vector<std::string>& env) {
  std::vector<std::wstring> entries;
  if (wchar_t* strings = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = strings; *p; p += std::wcslen(p) + 1) entries.emplace_back(p);
    ::FreeEnvironmentStringsW(strings);
  }
  const auto name_of = [](const std::wstring& entry) {
    // "=C:=C:\\" entries of the drives' folders begin with '='.
    const size_t eq = entry.find(L'=', 1);
    return entry.substr(0, eq);
  };
  for (const std::string& change : env) {
    const std::wstring wide = widen(change);
    const size_t eq = wide.find(L'=');
    const std::wstring name = wide.substr(0, eq);
    std::erase_if(entries, [&](const std::wstring& e) { return same_name(name_of(e), name); });
    if (eq != std::wstring::npos) entries.push_back(wide);
  }
  std::wstring block;
  for (const std::wstring& e : entries) block += e + L'\0';
  block += L'\0';
  return block;
}

// Starts argv[0] with `env` applied to this environment, in `cwd` (empty:
// this folder), standard input on NUL and standard output and error on the
// given inheritable handles, which stay the caller's to close.
inline BOOL start_child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::filesystem::path& cwd, HANDLE out, HANDLE err, PROCESS_INFORMATION* process) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring line = command_line(argv);
  std::wstring environment = environment_block(env);
  const std::wstring program = widen(argv.at(0));
  const std::wstring folder = cwd.empty() ? std::wstring() : cwd.wstring();
  const BOOL started = create_process(program.c_str(), line.data(), TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                                      environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup,
                                      process);
  const DWORD start_error = ::GetLastError();
  if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
  ::SetLastError(start_error);
  return started;
}

// Reads a pipe to its end on a thread of its own, so that neither stream can
// fill up and stall the child.
class PipeReader {
 public:
  explicit PipeReader(HANDLE read_end)
      : handle_(read_end), thread_([this] {
          char buffer[65536];
          DWORD got = 0;
          while (::ReadFile(handle_, buffer, sizeof buffer, &got, nullptr) && got > 0)
            text_.append(buffer, got);
        }) {}
  ~PipeReader() {
    if (thread_.joinable()) thread_.join();
    ::CloseHandle(handle_);
  }
  std::string take() {
    thread_.join();
    return std::move(text_);
  }

 private:
  HANDLE handle_;
  std::string text_;
  std::thread thread_;
};

}  // namespace detail

inline ProcessResult run_process_limited(const std::vector<std::string>& argv,
                                         const std::vector<std::string>& env,
                                         const std::filesystem::path& cwd,
                                         const ProcessLimits& limits) {
  ProcessResult result;
  if (limits.file_size_limit || limits.user || limits.address_space_limit) {
    ADD_FAILURE() << "Grenzen für Kindprozesse gibt es unter Windows nicht: der Test muss sich überspringen";
    return result;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!::CreatePipe(&out_read, &out_write, &inherit, 0) || !::CreatePipe(&err_read, &err_write, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe: " << ::GetLastError();
    return result;
  }
  // Only the child's ends are inherited.
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION process{};
  const BOOL started = detail::start_child(argv, env, cwd, out_write, err_write, &process);
  const DWORD start_error = ::GetLastError();
  // The parent's copies of the child's ends: the readers see the end of the
  // streams when the child (and whatever it passed them to) has gone.
  ::CloseHandle(out_write);
  ::CloseHandle(err_write);
  detail::PipeReader out(out_read), err(err_read);
  if (!started) {
    // As execv failing in the POSIX child.
    result.status = 127;
    result.err = "CreateProcessW: " + std::to_string(start_error);
    out.take(), err.take();
    return result;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limits.watchdog).count();
  if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(ms)) == WAIT_TIMEOUT) {
    ::TerminateProcess(process.hProcess, 137);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    result.timed_out = true;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  result.status = result.timed_out ? -1 : static_cast<int>(code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // The C runtime's text mode writes each line end as CR LF: read back as
  // LF, the tests compare the same texts as on Linux.
  const auto unix_line_ends = [](std::string text) {
    std::string::size_type at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 1);
    return text;
  };
  result.out = unix_line_ends(out.take());
  result.err = unix_line_ends(err.take());
  return result;
}
#else
inline ProcessResult run_process_limited(const std::vector<std::string>& argv,
                                         const std::vector<std::string>& env,
                                         const std::filesystem::path& cwd,
                                         const ProcessLimits& limits) {
  TempDir io;
  if (limits.user) {
    std::error_code ec;
    std::filesystem::permissions(io.path(), std::filesystem::perms::all, ec);
  }
  const auto out_path = io / "out", err_path = io / "err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(out, 1), ::dup2(err, 2), ::dup2(in, 0);
    for (const std::string& entry : env) {
      const auto eq = entry.find('=');
      if (eq == std::string::npos) ::unsetenv(entry.c_str());
      else ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    if (limits.file_size_limit) {
      ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG
      const rlimit limit{*limits.file_size_limit, *limits.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    if (limits.address_space_limit) {
      const rlimit limit{*limits.address_space_limit, *limits.address_space_limit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    }
    if (limits.user && (::setgid(*limits.user) != 0 || ::setuid(*limits.user) != 0)) ::_exit(124);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + limits.watchdog;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.out = read_bytes(out_path);
  result.err = read_bytes(err_path);
  return result;
}
#endif

}  // namespace linkwacht::testing
