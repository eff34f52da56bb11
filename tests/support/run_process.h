// Runs a program as a real process and collects exit status, stdout and stderr.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace linkwacht::testing {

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

}  // namespace linkwacht::testing
