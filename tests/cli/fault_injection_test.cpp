// Faults from outside while the command line works (issue 13): entries named
// like log files that are no files, a full file system, a read-only folder,
// too little memory.
// Every run ends with a German message or a data note, the previous file is
// intact and nothing half-written is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "run_process.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::ProcessLimits;
using testing::ProcessResult;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

const char* const kSession =
    "01.03.2024 10:00:00 Log Start\r\n"
    "01.03.2024 10:15:00 0:00:30\r\n"
    "LAN OK - 192.168.178.1 responded in 2 ms\r\n"
    "01.03.2024 12:00:00 Log End\r\n";

constexpr uid_t kNobody = 65534;

class Faults : public ::testing::Test {
 protected:
  Faults() {
    write_bytes(logs() / "Linkwacht Log 1.txt", kSession);
    fs::create_directories(dir / "home");
  }
  fs::path logs() const { return dir / "logs"; }
  ProcessResult run(std::vector<std::string> args, ProcessLimits limits = {}) {
    args.insert(args.begin(), limits.user ? program_for_other_users() : fs::path(LINKWACHT_EXE).string());
    limits.watchdog = std::chrono::seconds(120);
    return testing::run_process_limited(
        args,
        {"HOME=" + (dir / "home").string(), "LOCALAPPDATA=" + (dir / "local").string(),
         "LINKWACHT_TEST_NOW=2024-03-02T08:30:00"},
        {}, limits);
  }
  // The build folder may sit where another user cannot reach it (a clone in
  // a private temporary folder): such a user runs a copy from the test's own folder.
  std::string program_for_other_users() {
    const fs::path copy = dir / "bin" / fs::path(LINKWACHT_EXE).filename();
    if (!fs::exists(copy)) {
      fs::create_directories(copy.parent_path());
      fs::copy_file(LINKWACHT_EXE, copy);
      fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
    return copy.string();
  }
  void expect_no_temporary_files(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
  TempDir dir;
};

// A FIFO named like a log file made the command line wait for a writer for ever.
TEST_F(Faults, FifoNamedLikeALogFileIsADataNoteNotAHang) {
  ASSERT_EQ(::mkfifo((logs() / "Linkwacht Log x.txt").c_str(), 0644), 0);
  ProcessResult r = run({"--source", logs().string(), "--diagnose"});
  ASSERT_FALSE(r.timed_out) << "the diagnosis waited on the FIFO";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Datenhinweise: 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Ausfälle: 1"), std::string::npos) << r.out;

  r = run({"--source", logs().string(), "--export-summary", (dir / "s.json").string()});
  ASSERT_FALSE(r.timed_out) << "the summary waited on the FIFO";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(read_bytes(dir / "s.json").find("\"datenhinweise\": 1"), std::string::npos)
      << read_bytes(dir / "s.json");
}

TEST_F(Faults, DeviceNamedLikeALogFileIsADataNote) {
  fs::create_symlink("/dev/zero", logs() / "Linkwacht Log zero.txt");
  const ProcessResult r = run({"--source", logs().string(), "--diagnose"});
  ASSERT_FALSE(r.timed_out) << "the diagnosis read /dev/zero without end";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Datenhinweise: 1\n"), std::string::npos) << r.out;
}

TEST_F(Faults, SummaryOnAFullFileSystemKeepsThePreviousFile) {
  // The whole summary is larger than the limit; the message is not.
  ProcessResult r = run({"--source", logs().string(), "--export-summary", (dir / "full.json").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GT(read_bytes(dir / "full.json").size(), 300u);

  write_bytes(dir / "out" / "previous.json", "old");
  ProcessLimits limits;
  limits.file_size_limit = 300;
  r = run({"--source", logs().string(), "--export-summary", (dir / "out" / "previous.json").string()},
          limits);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Fehler: Zusammenfassung konnte nicht geschrieben werden"), std::string::npos)
      << r.err;
  EXPECT_EQ(read_bytes(dir / "out" / "previous.json"), "old");
  expect_no_temporary_files(dir / "out");
}

TEST_F(Faults, SummaryIntoAReadOnlyFolderKeepsThePreviousFile) {
  write_bytes(dir / "ro" / "previous.json", "old");
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  ProcessLimits limits;
  if (::geteuid() == 0) limits.user = kNobody;  // an administrator may write anywhere
  const ProcessResult r =
      run({"--source", logs().string(), "--export-summary", (dir / "ro" / "previous.json").string()},
          limits);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("Fehler: Zusammenfassung konnte nicht geschrieben werden"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Zugriff verweigert"), std::string::npos) << r.err;
  EXPECT_EQ(read_bytes(dir / "ro" / "previous.json"), "old");
  expect_no_temporary_files(dir / "ro");
}

// Out of memory (bad_alloc, a thread the system refuses) ended the command
// line with an abort. Under every limit from "barely starts" to "enough" it
// now ends with its result or a German message, the previous file intact.
TEST_F(Faults, ShortOfMemoryEndsWithAGermanMessageNeverAnAbort) {
  std::string large = "01.03.2024 10:00:00 Log Start\r\n";
  for (int i = 0; i < 300000; ++i) large += "01.03.2024 10:15:00 0:00:30\r\nLAN OK - 192.168.178.1 responded in 2 ms\r\n";
  large += "01.03.2024 12:00:00 Log End\r\n";
  write_bytes(logs() / "Linkwacht Log 2.txt", large);
  const fs::path summary = dir / "out" / "summary.json";
  int usable = 0, short_of_memory = 0, enough = 0;
  // Finer steps where the command line's few libraries have just been loaded.
  for (rlim_t mib = 8; mib <= 400; mib += mib < 100 ? 4 : 20) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    ProcessLimits limits;
    limits.address_space_limit = mib << 20;
    // Below some limit the program's libraries cannot even be loaded; a
    // sanitizer build cannot start under any: those limits say nothing.
    if (run({"--version"}, limits).status != 0) continue;
    ++usable;
    write_bytes(summary, "old");
    const ProcessResult r = run({"--source", logs().string(), "--export-summary", summary.string()}, limits);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0) << r.err;
    if (r.status == 0) {
      ++enough;
      EXPECT_TRUE(read_bytes(summary).ends_with("}\n"));
    } else {
      ++short_of_memory;
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(r.err.starts_with("LinkwachtRidezivaza: Unerwarteter Fehler: ") ||
                  r.err.starts_with("LinkwachtRidezivaza: Fehler: "))
          << r.err;
      EXPECT_EQ(read_bytes(summary), "old");
    }
    expect_no_temporary_files(summary.parent_path());
  }
  if (usable == 0) GTEST_SKIP() << "the program cannot start under a memory limit here";
  EXPECT_GT(short_of_memory, 0) << "no limit was tight enough to test anything";
  EXPECT_GT(enough, 0) << "no limit was wide enough for the summary";
}

}  // namespace
}  // namespace linkwacht
