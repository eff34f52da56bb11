#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/platform/process_list.h"
#include "foundation/text.h"

extern char** environ;

namespace linkwacht::platform {

namespace {

// The content of a file below /proc, or what could be read of it. A process
// may end at any moment of the walk: its files then fail to open or to read
// (ENOENT, ESRCH) and it simply counts as not there. Plain descriptors,
// because a file stream throws on such a read error whatever its mask.
std::string read_proc_file(int proc_fd, const std::string& relative) {
  const int fd = ::openat(proc_fd, relative.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      content.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) content.clear();
    break;
  }
  ::close(fd);
  return content;
}

// Last component of a path written with either separator: a program under
// Wine shows its Windows path in argv[0].
std::string_view base_name(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<bool> is_process_running(std::string_view image_name) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  const int proc_fd = ::dirfd(proc);
  const std::string wanted = casefold(image_name);
  bool found = false;
  bool listing_failed = false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(proc);
    if (entry == nullptr) {
      // Only a failing listing leaves the question open; a process that
      // could not be read is one the answer is not about.
      listing_failed = errno != 0;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string dir(name);
    std::string comm = read_proc_file(proc_fd, dir + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    char exe[4096];
    const ssize_t exe_length = ::readlinkat(proc_fd, (dir + "/exe").c_str(), exe, sizeof exe);
    const std::string cmdline = read_proc_file(proc_fd, dir + "/cmdline");
    const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    for (std::string_view candidate :
         {std::string_view(comm),
          exe_length > 0 ? base_name(std::string_view(exe, static_cast<std::size_t>(exe_length)))
                         : std::string_view{},
          base_name(argv0)}) {
      if (!candidate.empty() && casefold(candidate) == wanted) found = true;
    }
    if (found) break;
  }
  ::closedir(proc);
  if (listing_failed && !found) return std::nullopt;
  return found;
}

std::optional<std::string> run_and_capture(const std::vector<std::string>& argv,
                                           std::chrono::milliseconds timeout) {
  if (argv.empty()) return std::nullopt;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd fd{pipe_fds[0], POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timed_out = ready == 0;
      break;
    }
    char buffer[4096];
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return std::nullopt;
  return output;
}

}  // namespace linkwacht::platform
