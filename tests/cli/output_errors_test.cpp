// Output that cannot be written, as a full disk, a file-size limit or a
// closed terminal makes it (issue 30): a German message on standard error,
// status 1, no temporary file and the old target intact, never a silent 0
// or a death by signal. And targets that are no regular file are left alone.
// On Windows, which has neither file-size limits, signals, FIFOs nor control
// characters in file names, the output error it can meet: a standard output
// whose reader has gone.
#include <gtest/gtest.h>
#ifdef _WIN32
#include "run_process.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

const char* const kSession =
    "01.03.2024 10:00:00 Log Start\r\n"
    "01.03.2024 10:15:00 0:00:30\r\n"
    "LAN OK - 192.168.178.1 responded in 2 ms\r\n"
    "01.03.2024 12:00:00 Log End\r\n";

struct Outcome {
  int status = -1;
  int signal = 0;
  std::string err;
  std::string out;
};

#ifdef _WIN32
// Runs the program with standard output on a pipe whose reading end is
// already closed, so that every write to it fails; standard error to a file.
Outcome run_without_reader(const fs::path& dir, const std::vector<std::string>& args) {
  Outcome outcome;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return outcome;
  ::CloseHandle(read_end);
  const fs::path err = dir / "child.err";
  const HANDLE err_file = ::CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                                        nullptr);
  std::vector<std::string> argv = {LINKWACHT_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  PROCESS_INFORMATION process{};
  const BOOL started = testing::detail::start_child(
      argv, {"HOME=" + (dir / "home").string(), "LOCALAPPDATA=" + (dir / "local").string()}, {}, write_end,
      err_file, &process);
  ::CloseHandle(write_end);
  ::CloseHandle(err_file);
  if (!started) return outcome;
  if (::WaitForSingleObject(process.hProcess, 120'000) == WAIT_TIMEOUT) ::TerminateProcess(process.hProcess, 137);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  outcome.status = static_cast<int>(code);
  outcome.err = read_bytes(err);
  return outcome;
}
#else
struct Child {
  std::optional<rlim_t> file_size_limit;  // with SIGXFSZ at its default action
  std::optional<std::string> stdout_path;  // e.g. /dev/full; else a file we read back
};

// Runs the program as a user's shell would: the signal dispositions reset to
// their defaults (an ignored SIGXFSZ inherited from us would hide the fault).
Outcome run_child(const fs::path& dir, const std::vector<std::string>& args, const Child& how) {
  const fs::path out = dir / "child.out", err = dir / "child.err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out_fd = how.stdout_path ? ::open(how.stdout_path->c_str(), O_WRONLY)
                                       : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in_fd = ::open("/dev/null", O_RDONLY);
    if (out_fd < 0 || err_fd < 0 || in_fd < 0) ::_exit(120);
    ::dup2(out_fd, 1), ::dup2(err_fd, 2), ::dup2(in_fd, 0);
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("LOCALAPPDATA", (dir / "local").c_str(), 1);
    if (how.file_size_limit) {
      const rlimit limit{*how.file_size_limit, *how.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
    }
    std::vector<std::string> argv = {LINKWACHT_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  outcome.err = read_bytes(err);
  if (!how.stdout_path) outcome.out = read_bytes(out);
  return outcome;
}

#endif

// Everything in `folder` but the names given.
[[maybe_unused]] std::vector<std::string> other_entries(const fs::path& folder, const std::vector<std::string>& known) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
  }
  return names;
}

class OutputErrors : public ::testing::Test {
 protected:
  OutputErrors() {
    write_bytes(dir / "logs" / "Linkwacht Log 1.txt", kSession);
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "out");
  }
  TempDir dir;
};

// `ulimit -f`: the default action of SIGXFSZ used to kill the program with
// status 153, no word said and the temporary file left behind.
TEST_F(OutputErrors, FileSizeLimitGivesAMessageAndKeepsTheOldTarget) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows kennt keine Grenze der Dateigröße je Prozess (ulimit -f, SIGXFSZ)";
#else
  struct Case {
    std::string option, file;
  };
  for (const Case& c : {Case{"--export-summary", "summary.json"}, Case{"--report", "bericht.pdf"}}) {
    SCOPED_TRACE(c.option);
    const fs::path target = dir / "out" / c.file;
    write_bytes(target, "alte Fassung");
    const Outcome r = run_child(dir.path(), {"--source", (dir / "logs").string(), c.option, target.string()},
                                Child{rlim_t{200}, std::nullopt});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Fehler"), std::string::npos) << r.err;
    // The report writer words its own reason.
    if (c.option == "--export-summary") {
      EXPECT_NE(r.err.find("Datei zu groß"), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_bytes(target), "alte Fassung");
    EXPECT_EQ(other_entries(dir / "out", {"summary.json", "bericht.pdf"}), std::vector<std::string>{});
  }
#endif
}

// Standard output on a full device (on Windows: a pipe whose reader has
// gone): every action used to end with status 0.
TEST_F(OutputErrors, FullStandardOutputIsReportedWithStatusOne) {
  const std::string logs = (dir / "logs").string();
  const std::vector<std::vector<std::string>> cases = {
      {"--version"},
      {"-h"},
      {"--help"},
      {"--source", logs, "--diagnose"},
      {"--source", logs, "--export-summary", (dir / "out" / "s.json").string()},
      {"--source", logs, "--report", (dir / "out" / "r.pdf").string()},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
#ifdef _WIN32
    // (Windows has no full device: a pipe without reader fails every write.)
    const Outcome r = run_without_reader(dir.path(), args);
#else
    const Outcome r = run_child(dir.path(), args, Child{std::nullopt, std::string("/dev/full")});
#endif
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("LinkwachtRidezivaza: Fehler: Die Ausgabe konnte nicht geschrieben werden"),
              std::string::npos)
        << r.err;
#ifdef _WIN32
    EXPECT_NE(r.err.find("(Die Gegenseite hat die Verbindung geschlossen)"), std::string::npos) << r.err;
#else
    EXPECT_NE(r.err.find("Kein Speicherplatz auf dem Datenträger"), std::string::npos) << r.err;
#endif
  }
  // The same actions on a working output still end with 0.
#ifdef _WIN32
  const testing::ProcessResult ok = testing::run_process({LINKWACHT_EXE, "--version"});
#else
  const Outcome ok = run_child(dir.path(), {"--version"}, Child{});
#endif
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.err, "");
}

// A device, a FIFO or a link to either given as the target used to be
// replaced by a regular file (as root, --export-summary /dev/null would have
// replaced /dev/null).
TEST_F(OutputErrors, TargetThatIsNoRegularFileIsRefusedAndLeftAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows-Dateisysteme kennen keine FIFOs und Gerätedateien";
#else
  const fs::path fifo = dir / "out" / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path to_null = dir / "out" / "null.json", to_fifo = dir / "out" / "to-fifo.pdf";
  // A null device of our own (as root), so that a fault never touches the
  // system's /dev/null; else a link to the system's.
  const fs::path device = dir / "null";
  const bool own_device = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  fs::create_symlink(own_device ? device : fs::path("/dev/null"), to_null);
  fs::create_symlink(fifo, to_fifo);
  struct Case {
    std::string option;
    fs::path target;
  };
  std::vector<Case> cases = {Case{"--export-summary", fifo}, Case{"--export-summary", to_null},
                             Case{"--report", to_fifo}, Case{"--report", fifo}};
  if (own_device) cases.push_back(Case{"--export-summary", device});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    const Outcome r =
        run_child(dir.path(), {"--source", (dir / "logs").string(), c.option, c.target.string()}, Child{});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ist keine reguläre Datei"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(to_null)));
  EXPECT_TRUE(fs::is_character_file(fs::status(to_null)));
  if (own_device) {
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));
  }
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(to_fifo)));
  EXPECT_EQ(other_entries(dir / "out", {"fifo.json", "null.json", "to-fifo.pdf"}),
            std::vector<std::string>{});

  // A link to a regular file is written through: the link stays a link.
  const fs::path real = dir / "out" / "real.json", link = dir / "out" / "link.json";
  write_bytes(real, "alt");
  fs::create_symlink(real, link);
  const Outcome r = run_child(dir.path(), {"--source", (dir / "logs").string(), "--export-summary",
                                           link.string()}, Child{});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_TRUE(read_bytes(real).starts_with("{\n  \"programm\""));
#endif
}

// A line break in the --source path used to make the ten-line diagnosis
// eleven lines; control characters in printed paths are shown escaped.
TEST_F(OutputErrors, ControlCharactersInPrintedPathsAreEscaped) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows-Dateinamen enthalten keine Steuerzeichen";
#else
  const fs::path odd = dir / "Logs\nzweite Zeile\t\x1b[31m";
  fs::create_directories(odd);
  write_bytes(odd / "Linkwacht Log 1.txt", kSession);
  Outcome r = run_child(dir.path(), {"--source", odd.string(), "--diagnose"}, Child{});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 10) << r.out;
  EXPECT_NE(r.out.find("Logs\\nzweite Zeile\\t\\x1b[31m\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);

  const fs::path target = odd / "s\r.json";
  r = run_child(dir.path(), {"--source", odd.string(), "--export-summary", target.string()}, Child{});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir / "Logs\\nzweite Zeile\\t\\x1b[31m" / "s\\r.json").string() + "\n");
  EXPECT_TRUE(fs::exists(target));
#endif
}

}  // namespace
}  // namespace linkwacht
