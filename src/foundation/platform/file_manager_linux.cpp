#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "foundation/platform/file_manager.h"

namespace linkwacht::platform {

namespace {

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's full path: as given when it holds a slash, else the first
// executable match on PATH. Resolved before forking, because the child may
// only make async-signal-safe calls.
std::string resolve_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : std::string();
  const char* path_env = std::getenv("PATH");
  std::string_view dirs = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const auto colon = dirs.find(':');
    // An empty entry means the current folder.
    const std::string_view dir = colon == 0 || dirs.empty() ? std::string_view(".") : dirs.substr(0, colon);
    const std::string candidate = std::string(dir) + "/" + name;
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

}  // namespace

bool start_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  const std::string program = resolve_program(argv[0]);
  if (program.empty()) return false;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // A pipe with close-on-exec tells whether the exec succeeded: it closes
  // without data on success and carries errno on failure.
  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return false;

  // Fork twice so the started program is adopted by init: nothing has to wait
  // for it, and it leaves no zombie behind.
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return false;
  }
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    ::close(status_pipe[0]);
    // Keep only the standard streams and the status pipe (moved to fd 3, still
    // closed by a successful exec): the window's own connections must not leak
    // into the file manager.
    int status_fd = status_pipe[1];
    if (status_fd != 3) {
      if (::dup3(status_fd, 3, O_CLOEXEC) < 0) ::_exit(127);
      status_fd = 3;
    }
    if (::syscall(SYS_close_range, 4u, ~0u, 0u) != 0) {
      for (int fd = 4; fd < 65536; ++fd) ::close(fd);
    }
    ::execv(program.c_str(), args.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(status_fd, &error, sizeof error);
    ::_exit(127);
  }
  ::close(status_pipe[1]);
  int child_status = 0;
  while (::waitpid(child, &child_status, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(status_pipe[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(status_pipe[0]);
  return WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0 && got == 0;
}

bool open_folder_in_file_manager(const std::filesystem::path& folder) {
  return start_detached({"xdg-open", folder.string()});
}

bool select_file_in_file_manager(const std::filesystem::path& file) {
  // xdg-open cannot select a file: show the folder that holds it.
  return start_detached({"xdg-open", file.parent_path().string()});
}

bool open_url(const std::string& url) { return start_detached({"xdg-open", url}); }

}  // namespace linkwacht::platform
