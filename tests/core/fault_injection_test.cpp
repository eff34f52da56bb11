// Faults from outside while the readers work (issue 13): log files that
// vanish, shrink or grow while they are read, a folder that becomes
// unreadable between the look and the read, a read error half-way through a
// file (a failing stick, a share that drops), a settings root with a link
// loop, an update server that stops half-way or never stops. Each ends with
// a data note or a German message and keeps what was there before.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

#include "core/app_info.h"
#include "core/http_client.h"
#include "core/identity.h"
#include "core/parser.h"
#include "core/source_detection.h"
#include "core/update_check.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "loopback_http_server.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

const std::string kSession =
    "01.03.2024 10:00:00 Log Start\r\n"
    "01.03.2024 10:15:00 0:00:30\r\n"
    "LAN OK - 192.168.178.1 responded in 2 ms\r\n"
    "01.03.2024 11:15:00 0:01:00\r\n"
    "LAN Failed - No router response\r\n"
    "01.03.2024 12:00:00 Log End\r\n";

// Installs a before-read hook for the life of the object.
struct BeforeRead {
  explicit BeforeRead(std::function<void(const fs::path&)> hook) {
    detail::set_before_read_hook(std::move(hook));
  }
  ~BeforeRead() { detail::set_before_read_hook({}); }
};

bool has_note(const ParseResult& r, const fs::path& file, std::string_view start, Severity s) {
  for (const ParseWarning& w : r.warnings)
    if (w.source_file == file && w.message.starts_with(start) && w.severity == s) return true;
  return false;
}

TEST(LogFileFault, VanishesShrinksOrGrowsBetweenTheLookAndTheRead) {
  TempDir dir;
  const fs::path gone = dir / "Linkwacht Log 1.txt", shrunk = dir / "Linkwacht Log 2.txt",
                 grown = dir / "Linkwacht Log 3.txt";
  for (const fs::path& file : {gone, shrunk, grown}) write_bytes(file, kSession);
  testing::set_mtime(gone, 1000), testing::set_mtime(shrunk, 2000), testing::set_mtime(grown, 3000);
  const BeforeRead hook([&](const fs::path& path) {
    if (path == gone) fs::remove(path);
    if (path == shrunk) fs::resize_file(path, kSession.size() / 2);
    if (path == grown) {
      std::ofstream(path, std::ios::app) << "02.03.2024 09:00:00 0:00:40\r\n";
    }
  });
  const ParseResult r = parse_log_folder(dir.path());
  EXPECT_TRUE(has_note(r, gone, LOG_FILE_VANISHED_MESSAGE, Severity::error));
  ASSERT_EQ(r.files_read, (std::vector<fs::path>{shrunk, grown}));
  // The shrunk file gives what was left of it and says its end is missing.
  EXPECT_TRUE(has_note(r, shrunk, "Protokollende fehlt", Severity::info));
  // The grown one is read with what was added.
  ASSERT_EQ(r.outages.size(), 1u + 3u);
  EXPECT_EQ(r.outages.back().duration_seconds, 40);
}

TEST(LogFileFault, WriterChangingTheFileDuringReadsNeverBreaksTheParser) {
  TempDir dir;
  const fs::path file = dir / "Linkwacht Log 1.txt";
  write_bytes(file, kSession);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::string big;
    for (int i = 0; i < 2000; ++i) big += "01.03.2024 10:15:00 0:00:30\r\n";
    for (int round = 0; !stop; ++round) {
      switch (round % 4) {
        case 0: write_bytes(file, kSession); break;                              // rewritten
        case 1: std::ofstream(file, std::ios::app) << big; break;               // grows
        case 2: { std::error_code ec; fs::resize_file(file, 17, ec); break; }   // shrinks
        case 3: { std::error_code ec; fs::remove(file, ec); break; }            // vanishes
      }
    }
  });
  for (int i = 0; i < 300; ++i) {
    const ParseResult r = parse_log_folder(dir.path());
    // Either the file was read or a note says why not; never both, never neither.
    EXPECT_EQ(r.files_read.size() + (has_note(r, file, LOG_FILE_VANISHED_MESSAGE, Severity::error) ||
                                     has_note(r, file, LOG_FILE_UNREADABLE_MESSAGE, Severity::error) ||
                                     has_note(r, dir.path(), "Keine LinkwachtMonitor", Severity::error)),
              1u);
    for (const Outage& outage : r.outages) EXPECT_GE(outage.duration_seconds, 0);
  }
  stop = true;
  writer.join();
}

// Runs `body` in a child process, as an unprivileged user when the tests run
// as root (permissions do not bind root); the child's exit status is the result.
int in_unprivileged_child(const fs::path& owned, const std::function<bool()>& body) {
  if (::geteuid() == 0) {
    for (const auto& entry : fs::recursive_directory_iterator(owned))
      if (::lchown(entry.path().c_str(), 65534, 65534) != 0) return 90;
    if (::chown(owned.c_str(), 65534, 65534) != 0) return 91;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(92);
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
      ::_exit(93);
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (waited > 60000) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return 94;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 95;
}

TEST(LogFolderFault, FolderBecomesUnreadableBetweenTheLookAndTheRead) {
  TempDir dir;
  const fs::path folder = dir / "logs";
  write_bytes(folder / "Linkwacht Log 1.txt", kSession);
  write_bytes(folder / "Linkwacht Log 2.txt", kSession);
  const int status = in_unprivileged_child(folder, [&] {
    const BeforeRead hook([&](const fs::path&) { fs::permissions(folder, fs::perms::none); });
    const ParseResult r = parse_log_folder(folder);
    fs::permissions(folder, fs::perms::owner_all);
    // Nothing was read; each file has its note, with the reason in German.
    if (!r.files_read.empty() || r.warnings.size() != 2) return false;
    for (const ParseWarning& w : r.warnings)
      if (w.severity != Severity::error || !w.message.starts_with(LOG_FILE_UNREADABLE_MESSAGE) ||
          w.message.find("Zugriff verweigert") == std::string::npos)
        return false;
    return true;
  });
  EXPECT_EQ(status, 0);
}

TEST(LogFolderFault, FolderVanishesBetweenTheLookAndTheRead) {
  TempDir dir;
  const fs::path folder = dir / "logs";
  write_bytes(folder / "Linkwacht Log 1.txt", kSession);
  const BeforeRead hook([&](const fs::path&) {
    if (fs::exists(folder)) fs::rename(folder, dir / "moved");
  });
  const ParseResult r = parse_log_folder(folder);
  EXPECT_TRUE(r.files_read.empty());
  EXPECT_TRUE(has_note(r, folder / "Linkwacht Log 1.txt", LOG_FILE_VANISHED_MESSAGE, Severity::error));
}

TEST(SettingsFault, SymbolicLinkLoopsInTheSettingsRootEndTheSearch) {
  TempDir dir;
  const fs::path root = dir / "local" / std::string(MONITOR_SETTINGS_ROOT_NAME);
  fs::create_directories(root / "LinkwachtMonitor.exe_Url_x" / "4.2.0.0");
  write_bytes(root / "LinkwachtMonitor.exe_Url_x" / "4.2.0.0" / "user.config",
              "<configuration><setting name=\"LogFileFolder\"><value>" + (dir / "logs").string() +
                  "</value></setting></configuration>");
  write_bytes(dir / "logs" / "Linkwacht Log 1.txt", kSession);
  fs::create_directory_symlink("..", root / "LinkwachtMonitor.exe_Url_x" / "up");  // a loop
  fs::create_directory_symlink(root, root / "self");                              // another
  fs::create_symlink("user.config", root / "user.config");  // a link to itself
  fs::create_directories(root / "fifo");
  ASSERT_EQ(::mkfifo((root / "fifo" / "user.config").c_str(), 0644), 0);
  const std::vector<SourceCandidate> found = find_source_candidates(dir / "local");
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().folder, dir / "logs");
  EXPECT_EQ(found.front().log_count, 1);
  EXPECT_TRUE(_read_settings(root / "user.config").empty());
  EXPECT_TRUE(_read_settings(root / "fifo" / "user.config").empty());
}

TEST(StateFault, FifoInPlaceOfTheStateOrIdFileIsNotWaitedOn) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "update-state.json").c_str(), 0644), 0);
  EXPECT_EQ(_load_state(dir / "update-state.json"), UpdateState::object());
}

// [SECTION] read errors half-way through a file

// Makes reads of one file fail for the life of the object.
struct FailingReads {
  FailingReads(const fs::path& path, std::uint64_t after_bytes, int error_number = EIO) {
    detail::set_read_fault(detail::ReadFault{path, after_bytes, error_number});
  }
  ~FailingReads() { detail::set_read_fault(std::nullopt); }
};

// What a read through `read` throws: kind and message, or "none".
std::pair<std::string, std::string> read_failure(const std::function<void()>& read) {
  try {
    read();
  } catch (const Error& e) {
    return {std::string(e.kind_name()), e.what()};
  }
  return {"none", ""};
}

TEST(ReadFault, EveryWayOfReadingTurnsTheSystemsErrorIntoOneGermanMessage) {
  TempDir dir;
  const fs::path file = dir / "data.bin";
  write_bytes(file, std::string(100000, 'x'));
  const std::vector<std::pair<const char*, std::function<void()>>> readers = {
      {"whole", [&] { read_file_bytes(file); }},
      {"without blocking", [&] { read_file_without_blocking(file, 100000); }},
      {"at places", [&] {
         std::string out;
         const ReadOnlyFile f(file);
         for (std::uint64_t at = 0; f.read_at(at, 8192, out) > 0; at += 8192) out.clear();
       }},
  };
  struct Case {
    std::uint64_t after;
    int error;
    const char* reason;
  };
  for (const Case& c : {Case{0, EIO, "Ein-/Ausgabefehler"}, Case{12345, EIO, "Ein-/Ausgabefehler"},
                        Case{99999, ESTALE, "Verbindung zum Speicherort unterbrochen"}}) {
    const FailingReads fault(file, c.after, c.error);
    for (const auto& [name, read] : readers) {
      SCOPED_TRACE(std::string(name) + " after " + std::to_string(c.after));
      const auto [kind, message] = read_failure(read);
      EXPECT_EQ(kind, "OSError");
      EXPECT_TRUE(message.starts_with("Datei kann nicht gelesen werden: " + file.string() + " ("))
          << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
  // The caller that asks for the system's number gets it.
  const FailingReads fault(file, 10, EIO);
  int number = 0;
  EXPECT_THROW(read_file_without_blocking(file, 100000, &number), Error);
  EXPECT_EQ(number, EIO);
}

TEST(ReadFault, FileShorterThanTheFaultIsReadWholeAndOtherFilesAreNotTouched) {
  TempDir dir;
  write_bytes(dir / "a", "short");
  write_bytes(dir / "b", "other");
  const FailingReads fault(dir / "a", 6);
  EXPECT_EQ(read_file_bytes(dir / "a"), "short");
  EXPECT_EQ(read_file_bytes(dir / "b"), "other");
  std::string out;
  EXPECT_EQ(ReadOnlyFile(dir / "a").read_at(1, 100, out), 4u);
  EXPECT_EQ(out, "hort");
}

// A read that stops short where the announced size ends the file ends the
// reading; short anywhere else, the next read must still tell of a failure,
// and a size announced wrong must not cut the content.
TEST(ReadFault, ReadingWithoutBlockingEndsOnlyWhereTheAnnouncedSizeEnds) {
  TempDir dir;
  const fs::path file = dir / "data.bin";
  std::string content;
  for (int i = 0; i < 500; ++i) content += "0123456789";
  write_bytes(file, content);
  const struct {
    const char* name;
    std::uintmax_t announced;
    std::optional<std::uint64_t> fault_after;
    std::optional<std::size_t> read;  // nullopt: the read fails
  } cases[] = {
      {"as announced", 5000, std::nullopt, 5000},
      {"grew since the status query", 4000, std::nullopt, 5000},
      {"shrank since the status query", 6000, std::nullopt, 5000},
      {"announced empty", 0, std::nullopt, 5000},
      {"disk fails right after the announced end", 5000, 5000, 5000},
      {"disk fails one byte before the announced end", 5000, 4999, std::nullopt},
      {"disk fails short of what a file that shrank holds", 6000, 4000, std::nullopt},
      // As if the file had grown just after it was read: what was announced.
      {"disk fails at the announced end of a file that grew", 4000, 4000, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<FailingReads> fault;
    if (c.fault_after) fault.emplace(file, *c.fault_after);
    std::string buffer;
    if (!c.read) {
      EXPECT_THROW(read_file_without_blocking(file, c.announced, buffer), Error);
    } else {
      EXPECT_EQ(read_file_without_blocking(file, c.announced, buffer), content.substr(0, *c.read));
    }
  }
}

TEST(ReadFault, LogFileFailingHalfWayBecomesANoteAndTheOthersAreParsed) {
  TempDir dir;
  const fs::path bad = dir / "Linkwacht Log 1.txt", good = dir / "Linkwacht Log 2.txt";
  write_bytes(bad, kSession);
  write_bytes(good, kSession);
  // A large file is read in runs by both cores at once; a small one whole.
  std::string large;
  while (large.size() < 4 * detail::TextParseOptions{}.run_bytes) large += kSession;
  const fs::path big = dir / "Linkwacht Log 3.txt";
  write_bytes(big, large);
  for (const fs::path& failing : {bad, big}) {
    SCOPED_TRACE(failing.filename().string());
    const FailingReads fault(failing, failing == big ? large.size() / 2 : 40);
    const ParseResult r = parse_log_folder(dir.path());
    EXPECT_EQ(r.files_read.size(), 2u);
    EXPECT_TRUE(std::find(r.files_read.begin(), r.files_read.end(), failing) == r.files_read.end());
    ASSERT_TRUE(has_note(r, failing, LOG_FILE_UNREADABLE_MESSAGE, Severity::error));
    for (const ParseWarning& w : r.warnings) {
      if (w.source_file == failing) {
        EXPECT_NE(w.message.find("Ein-/Ausgabefehler"), std::string::npos) << w.message;
      }
    }
  }
}

TEST(ReadFault, OwnFilesThatCannotBeReadCountAsEmpty) {
  TempDir dir;
  // Settings: no folder named, the file is skipped.
  const fs::path config = dir / "user.config";
  write_bytes(config,
              "<?xml version=\"1.0\"?><configuration><setting name=\"LogFileFolder\"><value>C:\\\\Logs"
              "</value></setting></configuration>");
  ASSERT_FALSE(_read_settings(config).empty());
  {
    const FailingReads fault(config, 30);
    EXPECT_TRUE(_read_settings(config).empty());
  }
  // Update state: empty, so the stored expiry is not applied from a half-read file.
  const fs::path state = dir / "update-state.json";
  write_bytes(state, "{\n  \"latest_version\": \"9.0.0\",\n  \"detected_at\": \"2020-01-01\"\n}\n");
  {
    const FailingReads fault(state, 10);
    EXPECT_EQ(_load_state(state), UpdateState::object());
  }
  // Installation ID: the file counts as missing and is written anew with the
  // ID chosen, as for any unreadable ID file.
  const fs::path id_file = dir / "installation-id.txt";
  write_bytes(id_file, "0f8fad5b-d9cb-469f-a165-70867728950e\n");
  std::string id;
  {
    const FailingReads fault(id_file, 8);
    ASSERT_NO_THROW(id = get_installation_id(dir.path(), "Software\\\\LinkwachtTest", "{test}"));
  }
  EXPECT_TRUE(_valid_uuid(id));
  EXPECT_EQ(read_bytes(id_file), id + "\n");
}

// A server that answers one request with `head`, then runs `body` on the socket.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::function<void(int, const std::atomic<bool>&)> script)
      : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0)
      throw std::runtime_error("cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      pollfd entry{listener_, POLLIN, 0};
      while (!stop_ && ::poll(&entry, 1, 50) <= 0) {
      }
      if (stop_) return;
      const int connection = ::accept(listener_, nullptr, nullptr);
      char buffer[4096];
      std::string head;
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      script_(connection, stop_);
      ::close(connection);
    });
  }
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/version.json"; }

 private:
  std::function<void(int, const std::atomic<bool>&)> script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string error_kind_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return std::string(e.kind_name());
  }
  return "none";
}

TEST(UpdateRequestFault, ServerClosesHalfWayThroughTheBody) {
  testing::bypass_proxies();
  ScriptedServer server([](int fd, const std::atomic<bool>&) {
    send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{\"version\": \"9.");
  });
  const std::string kind = error_kind_of(
      [&] { http_get({server.url(), {}}, std::chrono::milliseconds(2000)); });
  EXPECT_EQ(kind, "URLError");
}

TEST(UpdateRequestFault, BodyThatNeverEndsIsCutOff) {
  testing::bypass_proxies();
  // A trickle: a byte every 50 ms keeps every read within its time-out, for ever.
  ScriptedServer trickle([](int fd, const std::atomic<bool>& stop) {
    send_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[");
    while (!stop && send_all(fd, " ")) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(error_kind_of([&] { http_get({trickle.url(), {}}, std::chrono::milliseconds(250)); }),
            "TimeoutError");
  // Bounded by the whole-request limit, far below "for ever" (no speed assertion).
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));

  // A flood: bytes as fast as they go.
  ScriptedServer flood([](int fd, const std::atomic<bool>& stop) {
    send_all(fd, "HTTP/1.1 200 OK\r\n\r\n");
    const std::string chunk(65536, ' ');
    while (!stop && send_all(fd, chunk)) {
    }
  });
  EXPECT_EQ(error_kind_of([&] { http_get({flood.url(), {}}, std::chrono::milliseconds(2000)); }),
            "ResponseTooLarge");
}

TEST(UpdateRequestFault, FailedRequestKeepsTheStateFile) {
  testing::bypass_proxies();
  TempDir dir;
  const std::string before =
      "{\n  \"latest_version\": \"1.3.0\",\n  \"detected_at\": \"2026-10-01\",\n  \"n\": 1e400\n}\n";
  write_bytes(dir / "update-state.json", before);
  ScriptedServer server([](int fd, const std::atomic<bool>&) {
    send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n{\"version\"");
  });
  const std::string url = server.url();
  const UpdateOpener opener = [&](const HttpRequest&, std::chrono::milliseconds timeout) {
    return http_get({url, {}}, timeout);
  };
  const Date today{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{15}};
  const UpdateStatus status = check_for_update(false, dir.path(), opener, today);
  EXPECT_EQ(status.state, UpdateStatusKind::update_available);
  EXPECT_EQ(status.days_remaining, 90 - 75);
  const std::string after = read_bytes(dir / "update-state.json");
  EXPECT_TRUE(after.starts_with("{\n  \"latest_version\": \"1.3.0\",\n  \"detected_at\": "
                                "\"2026-10-01\",\n  \"n\": 1e400,\n  \"last_checked\": \"2026-12-15\",\n"
                                "  \"last_error\": \"URLError\"\n}\n"))
      << after;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

// [SECTION] the atomic writer (issue 30)

std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A device, a FIFO or a link to one in the target's place used to be replaced
// by a regular file; every writer of ours comes through this one.
TEST(AtomicWrite, TargetThatIsNoRegularFileIsRefusedAndLeftAlone) {
  TempDir dir;
  const fs::path fifo = dir / "fifo", to_null = dir / "to-null", to_fifo = dir / "to-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A null device of our own (as root), so that a fault here never touches
  // the system's /dev/null; else the system's.
  const fs::path null_device = dir / "null";
  const bool own_device = ::mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  fs::create_symlink(own_device ? null_device : fs::path("/dev/null"), to_null);
  fs::create_symlink(fifo, to_fifo);
  fs::create_directories(dir / "folder");
  for (const fs::path& target : {fifo, to_null, to_fifo, dir / "folder"}) {
    SCOPED_TRACE(target.string());
    for (const bool with_writer : {false, true}) {
      try {
        if (with_writer)
          write_file_atomically_with(target, [](const fs::path& t) { write_bytes(t, "neu"); });
        else
          write_file_atomically(target, "neu");
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::not_a_regular_file);
        EXPECT_NE(std::string(e.what()).find("ist keine reguläre Datei"), std::string::npos) << e.what();
      }
    }
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(to_null)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(to_fifo)));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  if (own_device) {
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(null_device)));
    EXPECT_EQ(entries_of(dir.path()),
              (std::vector<std::string>{"fifo", "folder", "null", "to-fifo", "to-null"}));
  } else {
    EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"fifo", "folder", "to-fifo", "to-null"}));
  }

  // A link to a regular file (or a link to a link to one) is written through.
  write_bytes(dir / "real", "alt");
  fs::create_symlink(dir / "real", dir / "link");
  fs::create_symlink("link", dir / "link2");
  write_file_atomically(dir / "link2", "neu");
  EXPECT_EQ(read_bytes(dir / "real"), "neu");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link2")));
}

// `kill -9` during a write used to leave a hidden temporary file (up to
// 17.7 MB a report) that nothing ever removed. The next write of the same
// target removes what a dead writer of ours left, and nothing else.
TEST(AtomicWrite, WriteKilledHalfWayLeavesNothingAfterTheNextWrite) {
  TempDir dir;
  const fs::path target = dir / "bericht.pdf";
  write_bytes(target, "alte Fassung");
  for (const bool with_writer : {true, false}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (with_writer) {
        write_file_atomically_with(target, [](const fs::path& temporary) {
          write_bytes(temporary, std::string(100000, 'x'));
          ::kill(::getpid(), SIGKILL);
        });
      } else {
        // The byte writer dies as the disk is being written: the file size
        // limit's signal at its default action ends it at once.
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        write_file_atomically(target, std::string(100000, 'y'));
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  EXPECT_EQ(read_bytes(target), "alte Fassung");
  // Files that only look alike, another target's temporary and one whose
  // writer still runs (this process) are not ours to remove.
  const std::string alive = ".bericht.pdf.tmp-" + std::to_string(::getpid()) + "-1";
  for (const std::string& name : {std::string(".bericht.pdf.tmp-x"), std::string("bericht.pdf.tmp-1-2"),
                                  std::string(".anderes.pdf.tmp-1-2"), alive,
                                  std::string(".bericht.pdf.tmp-12-34.keep")})
    write_bytes(dir / name, "fremd");
  write_file_atomically(target, "neu");
  EXPECT_EQ(read_bytes(target), "neu");
  std::vector<std::string> expected = {".anderes.pdf.tmp-1-2", ".bericht.pdf.tmp-12-34.keep", alive,
                                       ".bericht.pdf.tmp-x", "bericht.pdf", "bericht.pdf.tmp-1-2"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries_of(dir.path()), expected);
}

// Earlier versions named their temporary ".<target>.tmp-<random digits>",
// without the writer's process id; one killed half-way left such a file for
// good. The next write of the same target removes those too, and only names
// of exactly that pattern.
TEST(AtomicWrite, NextWriteRemovesTemporariesOfEarlierVersions) {
  TempDir dir;
  const fs::path target = dir / "bericht.pdf";
  write_bytes(target, "alt");
  for (const std::string& name :
       {std::string(".bericht.pdf.tmp-12"), std::string(".bericht.pdf.tmp-402938475129384756"),
        std::string(".bericht.pdf.tmp-12345678901234567890")})
    write_bytes(dir / name, std::string(1000, 'x'));
  // Not of that pattern: one digit, more digits than two random numbers
  // give, letters, another target, a folder of that name.
  const std::vector<std::string> foreign = {".bericht.pdf.tmp-1", ".bericht.pdf.tmp-123456789012345678901",
                                            ".bericht.pdf.tmp-12a", ".bericht.pdf.tmp-", ".anderes.pdf.tmp-12",
                                            ".bericht.pdf.tmp-1234.bak"};
  for (const std::string& name : foreign) write_bytes(dir / name, "fremd");
  fs::create_directory(dir / ".bericht.pdf.tmp-99");
  write_file_atomically(target, "neu");
  EXPECT_EQ(read_bytes(target), "neu");
  std::vector<std::string> expected = foreign;
  expected.push_back(".bericht.pdf.tmp-99");
  expected.push_back("bericht.pdf");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries_of(dir.path()), expected);
}

// A write beyond the file-size limit fails with EFBIG once SIGXFSZ is ignored
// (as the program does): a German reason, no temporary file, the old content.
TEST(AtomicWrite, FileSizeLimitIsAGermanErrorAndKeepsTheOldContent) {
  TempDir dir;
  const fs::path target = dir / "s.json";
  write_bytes(target, "alt");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int code = 0;
    try {
      write_file_atomically(target, std::string(5000, 'y'));
      code = 10;
    } catch (const Error& e) {
      code = std::string(e.what()).find("Datei zu groß") != std::string::npos ? 0 : 11;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_bytes(target), "alt");
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"s.json"});
}

}  // namespace
}  // namespace linkwacht
