// [SECTION] time stamps and durations  [SECTION] one file  [SECTION] one folder
// [SECTION] reading in runs, on several cores, and by hand  [SECTION] entries that are no files
// [SECTION] reloads through the cache
// [SECTION] files without line ends and lines longer than a line may be
#include "core/parser.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#endif

#include <cstdio>
#include <fstream>
#include <random>

#include "core/parser/digest.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::TempDir;
using testing::write_bytes;

// [SECTION] time stamps and durations

TEST(ParseDatetime, SeparatorFixesTheOrderOfDayAndMonth) {
  // An expected value of none means that parse_datetime must throw.
  struct Case {
    const char* text;
    std::optional<DateTime> expected;
  };
  // A dot puts the day first and a slash the month: 03.04.2024 is 3 April, 03/04/2024 is 4 March.
  // Two-digit years turn at 69, so 69 gives 1969 and 68 gives 2068. With AM or PM the hour 12 is
  // special: 12:00:00 am becomes hour 0 and 12:30:00 PM stays at 12. Arabic-Indic digits are
  // accepted in the year but not at the start of the day.
  const Case cases[] = {
      {"03.04.24 10:00:00", make_datetime(2024, 4, 3, 10)},
      {"03.04.2024 10:00:00", make_datetime(2024, 4, 3, 10)},
      {"3.4.2024 9:05:07", make_datetime(2024, 4, 3, 9, 5, 7)},
      {"03/04/2024 10:00:00", make_datetime(2024, 3, 4, 10)},
      {"03/04/2024 10:00:00 PM", make_datetime(2024, 3, 4, 22)},
      {"03/04/2024 12:00:00 am", make_datetime(2024, 3, 4, 0)},
      {"03/04/2024 12:30:00 PM", make_datetime(2024, 3, 4, 12, 30)},
      {"  03.04.2024 \t 10:00:00  ", make_datetime(2024, 4, 3, 10)},
      {"2024-03-22 10:15:00", make_datetime(2024, 3, 22, 10, 15)},
      {"29.02.2024 00:00:00", make_datetime(2024, 2, 29)},
      {"01.01.69 00:00:00", make_datetime(1969, 1, 1)},
      {"31.12.68 23:59:59", make_datetime(2068, 12, 31, 23, 59, 59)},
      {"\xD9\xA0\xD9\xA3.04.2024 10:00:00", std::nullopt},  // a day must start with 0-3
      {"03.04.\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4 10:00:00", make_datetime(2024, 4, 3, 10)},
      {"31.02.2024 10:00:00", std::nullopt},
      {"29.02.2023 10:00:00", std::nullopt},
      {"03.04.2024 24:00:00", std::nullopt},
      {"03.04.2024 10:00:60", std::nullopt},
      {"03.04.2024 10:60:00", std::nullopt},
      {"00.04.2024 10:00:00", std::nullopt},
      {"03.00.2024 10:00:00", std::nullopt},
      {"03.04.0000 10:00:00", std::nullopt},
      {"03.04.2024 10:00:00 PM", std::nullopt},  // dotted dates have no AM/PM
      {"03/04/2024 10:00:00PM", std::nullopt},   // AM/PM needs a blank before it
      {"03/04/24 10:00:00", std::nullopt},       // two-digit years only when dotted
      {"22-03-2024 10:00:00", std::nullopt},
      {"03.04.2024 10:00:00x", std::nullopt},
      {"03.04.2024\xE1\xA0\x8E" "10:00:00", std::nullopt},  // U+180E is no white space
      {"03.04.202 10:00:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.expected) {
      EXPECT_EQ(parse_datetime(c.text), *c.expected) << c.text;
    } else {
      try {
        parse_datetime(c.text);
        ADD_FAILURE() << "read " << c.text;
      } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), std::string("Unbekanntes Datumsformat: ") + c.text);
      }
    }
  }
}

// Minutes may exceed 59 and hours have no daily limit: 27:46:40 is 97200 + 2760 + 40 = 100000
// seconds, and 0:75:00 is 75 * 60 = 4500.
TEST(ParseDuration, ThreePartsAnyMagnitude) {
  EXPECT_EQ(parse_duration("0:00:47"), 47);
  EXPECT_EQ(parse_duration(" 27:46:40 "), 100000);
  EXPECT_EQ(parse_duration("0:75:00"), 4500);
  EXPECT_EQ(parse_duration("123:00:00"), 442800);
  // Too few parts, too many, a letter, nothing at all, an empty part, and an hour number that does
  // not fit into 64 bits. The last must end in the same error as the others and not in a wrapped
  // number.
  for (const char* bad : {"1:00", "1:00:00:00", "a:00:00", "", "1::00", "99999999999999999999:00:00"}) {
    try {
      parse_duration(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), std::string("Ungültige Dauer: ") + bad);
    }
  }
}

// [SECTION] one file

class ParseFile : public ::testing::Test {
 protected:
  // Writes the bytes unchanged under a log file name and parses that file, so encodings and line
  // ends pass through the real reading code. Calls in one test share the default name, so each
  // replaces the file of the call before.
  ParseResult parse(std::string_view text, std::string_view name = "Linkwacht Log 1.txt") {
    const auto path = dir / name;
    write_bytes(path, text);
    return parse_log_file(path);
  }
  // Flattens each warning to its message and, where it concerns a line, an @ and the line number.
  // A note about the whole file has no number and so no suffix, which lets one list check text,
  // order and position together.
  static std::vector<std::string> messages(const ParseResult& result) {
    std::vector<std::string> out;
    for (const auto& w : result.warnings)
      out.push_back(w.message + (w.line_number ? " @" + std::to_string(*w.line_number) : ""));
    return out;
  }
  TempDir dir;
};

TEST_F(ParseFile, ACompleteSession) {
  const ParseResult r = parse(
      "07.03.2024 08:00:12 Log Start\r\n"
      "Ping Target 1: 8.8.8.8\r\n"
      "Ping Target 2:   example.org  \r\n"
      "Ping Target 3: 8.8.8.8\r\n"
      "Wait for Ping (milliseconds): 1000\r\n"
      "TEST INTERVAL (SECONDS): 5\r\n"
      "Log Failure Longer Than (seconds): 10\r\n"
      "07.03.2024 09:14:03 0:00:47\r\n"
      "LAN OK - 192.168.178.1 responded in 2 ms\r\n"
      "07.03.2024 13:40:20 0:02:15\r\n"
      "lan failed - no router response\r\n"
      "Monitor Duration 23:58:40\r\n"
      "Failure Count 2\r\n"
      "08.03.2024 07:58:52 Log End\r\n");
  ASSERT_EQ(r.sessions.size(), 1u);
  const MonitoringSession& s = r.sessions[0];
  EXPECT_EQ(s.start, make_datetime(2024, 3, 7, 8, 0, 12));
  EXPECT_EQ(s.end, make_datetime(2024, 3, 8, 7, 58, 52));
  EXPECT_TRUE(s.is_complete);
  // The summary's 23:58:40 is 82800 + 3480 + 40 = 86320 seconds, which is also the time between
  // the start and end stamps.
  EXPECT_EQ(s.monitor_duration_seconds, 23 * 3600 + 58 * 60 + 40);
  EXPECT_EQ(s.ping_targets, (std::vector<std::string>{"8.8.8.8", "example.org", "8.8.8.8"}));
  EXPECT_EQ(s.ping_wait_ms, 1000);
  EXPECT_EQ(s.test_interval_seconds, 5);
  EXPECT_EQ(s.minimum_failure_seconds, 10);
  EXPECT_EQ(s.outage_count_summary, 2);
  ASSERT_EQ(r.outages.size(), 2u);
  // A router that answered puts the cause with the provider; one that did not puts it in the LAN.
  EXPECT_EQ(r.outages[0].cause, Cause::provider);
  EXPECT_EQ(r.outages[0].router_ip, "192.168.178.1");
  EXPECT_EQ(r.outages[0].router_latency_ms, 2);
  EXPECT_EQ(r.outages[0].session_start, s.start);
  EXPECT_EQ(*r.outages[0].source_file, dir / "Linkwacht Log 1.txt");
  EXPECT_EQ(r.outages[1].cause, Cause::lan);
  EXPECT_EQ(r.outages[1].duration_seconds, 135);
  EXPECT_TRUE(r.warnings.empty());
}

TEST_F(ParseFile, CauseComesFromTheFirstRouterLineBeforeTheNextOutage) {
  const ParseResult r = parse(
      "LAN OK - 10.0.0.1 responded in 1 ms\n"          // nothing pending: ignored
      "01.03.2024 10:00:00 0:00:30\n"                   // stays unknown
      "01.03.2024 11:00:00 0:00:40\n"
      "Test Interval (seconds): 5\n"                    // does not end the wait
      "LAN OK - fe80::1 responded in 0 ms and LAN Failed - No router response\n"
      "LAN Failed - No router response\n"               // cause already set: ignored
      "01.03.2024 12:00:00 0:00:50\n"
      "31.02.2024 12:30:00 0:00:10\n"                   // unreadable, pending stays
      "LAN Failed - No router response\n"
      "0:01:00\n"                                       // duration only
      "LAN Failed-No router response\n");
  ASSERT_EQ(r.outages.size(), 4u);
  EXPECT_EQ(r.outages[0].cause, Cause::unknown);
  EXPECT_EQ(r.outages[1].cause, Cause::provider);
  // Where this one line holds both messages, the successful answer wins. The 0 ms is a real
  // latency and must not turn into none.
  EXPECT_EQ(r.outages[1].router_ip, "fe80::1");
  EXPECT_EQ(r.outages[1].router_latency_ms, 0);
  EXPECT_EQ(r.outages[2].cause, Cause::lan);
  EXPECT_FALSE(r.outages[3].start);
  EXPECT_EQ(r.outages[3].cause, Cause::lan);
  EXPECT_EQ(r.outages[3].data_note, "Startzeit fehlt im Originalprotokoll");
  // Notes about lines come first, in line order; those about the missing start and end follow, as
  // they can be decided only when the whole file is read.
  EXPECT_EQ(messages(r), (std::vector<std::string>{
                             "Ausfallzeile konnte nicht gelesen werden @8",
                             "Ausfalldauer ohne Startzeit im Originalprotokoll @10",
                             "Protokollstart fehlt; Datei ist möglicherweise abgeschnitten",
                             "Protokollende fehlt; Sitzung war noch aktiv oder wurde unterbrochen",
                         }));
  EXPECT_EQ(r.warnings[0].raw_line, "31.02.2024 12:30:00 0:00:10");
  EXPECT_EQ(r.warnings[3].severity, Severity::info);
}

// An answer time beyond 2^31-1 ms (24 days) is no answer: read as an
// unreadable number, by the hand readers and the patterns alike.
TEST(ParseRuns, RouterLatencyBeyondTwentyFourDaysIsUnreadable) {
  const std::string_view text =
      "01.03.2024 10:00:00 0:00:30\n"
      "LAN OK - 10.0.0.1 responded in 2147483647 ms\n"
      "01.03.2024 11:00:00 0:00:40\n"
      "LAN OK - 10.0.0.2 responded in 2147483648 ms\n";
  for (const bool patterns_only : {false, true}) {
    detail::TextParseOptions options;
    options.patterns_only = patterns_only;
    const ParseResult r = detail::parse_log_text("Linkwacht Log 1.txt", text, options);
    ASSERT_EQ(r.outages.size(), 2u);
    EXPECT_EQ(r.outages[0].router_latency_ms, 2147483647);
    // Only the number is lost: the line still settles the cause and the address.
    EXPECT_EQ(r.outages[1].cause, Cause::provider);
    EXPECT_EQ(r.outages[1].router_ip, "10.0.0.2");
    EXPECT_FALSE(r.outages[1].router_latency_ms) << "patterns only: " << patterns_only;
  }
}

TEST_F(ParseFile, AmPmInStartLinesAndOutageLines) {
  const ParseResult r = parse(
      "03/04/2024 10:00:00 pm Log Start\n"   // pm is not part of the stamp: 10:00
      "03/04/2024 10:00:00 pm 0:00:30\n"     // outage stamps read pm: 22:00
      "03.04.2024 10:00:00 PM 0:00:30\n"     // dotted + PM: unreadable outage
      "03.04.2024 11:00:00 PM Log End\n"     // dotted + PM in capitals: unreadable end
      "03.04.2024 11:00:00 pm Log End\n");   // lower-case: 24-hour clock
  ASSERT_EQ(r.sessions.size(), 1u);
  EXPECT_EQ(r.sessions[0].start, make_datetime(2024, 3, 4, 10));
  EXPECT_EQ(r.sessions[0].end, make_datetime(2024, 4, 3, 11));
  ASSERT_EQ(r.outages.size(), 1u);
  EXPECT_EQ(r.outages[0].start, make_datetime(2024, 3, 4, 22));
  EXPECT_EQ(messages(r), (std::vector<std::string>{"Ausfallzeile konnte nicht gelesen werden @3",
                                                   "Endzeit konnte nicht gelesen werden @4"}));
}

TEST_F(ParseFile, TwoStartLinesAndDerivedDuration) {
  const ParseResult r = parse(
      "01.03.2024 10:00:00 Log Start\n"
      "01.03.2024 10:30:00 0:00:30\n"
      "01.03.2024 11:00:00 Log Start\n"
      "01.03.2024 11:30:00 0:00:30\n"
      "01.03.2024 09:00:00 Log End\n");
  // The file gives one session, whose start is the last start line read. Each outage keeps the
  // start that was in force on its own line, so the first still belongs to 10:00 and the second to
  // 11:00.
  const MonitoringSession& s = r.sessions.at(0);
  EXPECT_EQ(s.start, make_datetime(2024, 3, 1, 11));
  EXPECT_EQ(r.outages.at(0).session_start, make_datetime(2024, 3, 1, 10));
  EXPECT_EQ(r.outages.at(1).session_start, make_datetime(2024, 3, 1, 11));
  // From 11:00 to 09:00 would be minus 7200 seconds; the derived duration stops at 0 instead.
  EXPECT_EQ(s.monitor_duration_seconds, 0);  // end before start
  EXPECT_TRUE(r.warnings.empty());
}

TEST_F(ParseFile, NoStartLineMeansNoSessionStartAndNoDerivedDuration) {
  const ParseResult r = parse("01.03.2024 10:30:00 0:00:30\n01.03.2024 12:00:00 Log End\n");
  EXPECT_FALSE(r.sessions.at(0).start);
  EXPECT_FALSE(r.sessions.at(0).monitor_duration_seconds);
  EXPECT_FALSE(r.outages.at(0).session_start);
  EXPECT_EQ(messages(r),
            std::vector<std::string>{"Protokollstart fehlt; Datei ist möglicherweise abgeschnitten"});
}

TEST_F(ParseFile, SummaryCountMismatchAndUnreadableSummaryValues) {
  const ParseResult r = parse(
      "01.03.2024 10:00:00 Log Start\n"
      "01.03.2024 10:30:00 0:00:30\n"
      "0:00:20\n"
      "01.03.2024 10:40:00 0:00:30\n"
      "Failure Count 2\n"
      "Monitor Duration 17\n"
      "Failure Count 1:00:00\n"
      "01.03.2024 12:00:00 Log End\n");
  EXPECT_EQ(messages(r), (std::vector<std::string>{
                             "Ausfalldauer ohne Startzeit im Originalprotokoll @3",
                             "Zusammenfassungswert konnte nicht gelesen werden @6",
                             "Zusammenfassungswert konnte nicht gelesen werden @7",
                             "Zusammenfassung und gelesene Ausfallzeilen stimmen nicht überein",
                         }));
  EXPECT_EQ(r.sessions.at(0).monitor_duration_seconds, 7200);  // derived from start and end
}

TEST_F(ParseFile, LineBreaksOfEveryKindAndUnicodeSpaces) {
  // U+180E (Mongolian vowel separator) left the white-space characters of Unicode.
  const std::string nbsp = "\xC2\xA0", ls = "\xE2\x80\xA8", nel = "\xC2\x85", mvs = "\xE1\xA0\x8E";
  // The text breaks its lines with a lone CR, U+2028, U+0085, VT, FF, the bytes 1C to 1E, LF and
  // CRLF; splitting at LF alone would run several entries together. A no-break space counts as a
  // blank, between stamp and duration as well as at the start of a line.
  const ParseResult r = parse(nbsp + "01.03.2024 10:00:00 Log Start\r" +
                              "01.03.2024" + nbsp + "10:30:00" + nbsp + "0:00:30" + ls +
                              "LAN OK - 10.0.0.1 responded in 3 ms" + nel + "\v\f\x1c\x1d\x1e" +
                              "01.03.2024 11:00:00" + mvs + "0:00:30\n" +
                              "01.03.2024 12:00:00 Log End\r\n");
  // One outage, not two: the U+180E between stamp and duration is no blank, so that line is passed
  // over, and without a note.
  ASSERT_EQ(r.outages.size(), 1u);
  EXPECT_EQ(r.outages[0].cause, Cause::provider);
  EXPECT_TRUE(r.sessions[0].is_complete);
  EXPECT_TRUE(r.warnings.empty());
}

TEST_F(ParseFile, LineNumbersCountEmptyLinesAndRawLineIsUntrimmed) {
  const ParseResult r = parse("\n\n  0:00:05  \n");
  ASSERT_FALSE(r.warnings.empty());
  EXPECT_EQ(r.warnings[0].line_number, 3);
  EXPECT_EQ(r.warnings[0].raw_line, "  0:00:05  ");
}

TEST_F(ParseFile, BlankFileHasNoSession) {
  // A no-break space is as blank as a tab here. The file still counts as read, and the single note
  // replaces those about a missing start and end.
  const ParseResult r = parse(" \r\n\t\r\n" "\xC2\xA0");
  EXPECT_TRUE(r.sessions.empty());
  EXPECT_EQ(r.files_read.size(), 1u);
  EXPECT_EQ(messages(r), std::vector<std::string>{"Leere Protokolldatei"});
  EXPECT_EQ(r.warnings[0].severity, Severity::info);
}

TEST_F(ParseFile, EncodingsOfTheMonitor) {
  // UTF-16 with BOM.
  std::u16string text16 = u"\uFEFF01.03.2024 10:00:00 Log Start\r\nPing Target 1: grün.example\r\n";
  std::string bytes;
  // Writes each code unit low byte first: the mark U+FEFF becomes FF FE and the u-umlaut U+00FC
  // becomes FC 00.
  for (char16_t c : text16) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
  ParseResult r = parse(bytes);
  EXPECT_EQ(r.sessions.at(0).start, make_datetime(2024, 3, 1, 10));
  EXPECT_EQ(r.sessions.at(0).ping_targets, std::vector<std::string>{"grün.example"});
  // cp1252 reads as cp1252 whether its number of bytes is odd or even (an
  // even one once went to UTF-16 and lost the whole log).
  const std::string base = "01.03.2024 10:00:00 Log Start\nPing Target 1: gr\xFCn\n";
  // One blank after the last line break changes the parity of the size and nothing else that
  // matters to the parser. Whichever parity the base has, one text is the base itself and the
  // other the base with the blank.
  const std::string odd = base.size() % 2 ? base : base + " ";
  const std::string even = base.size() % 2 ? base + " " : base;
  r = parse(odd);
  EXPECT_EQ(r.sessions.at(0).ping_targets, std::vector<std::string>{"grün"});
  r = parse(even);
  EXPECT_EQ(r.sessions.at(0).start, make_datetime(2024, 3, 1, 10));
  EXPECT_EQ(r.sessions.at(0).ping_targets, std::vector<std::string>{"grün"});
  // UTF-16 without a byte-order mark still reads as UTF-16.
  std::string bare;
  // Leaving out the first code unit drops the mark, so the encoding must be found from the other
  // bytes alone.
  for (char16_t c : text16.substr(1)) bare += static_cast<char>(c & 0xFF), bare += static_cast<char>(c >> 8);
  r = parse(bare);
  EXPECT_EQ(r.sessions.at(0).start, make_datetime(2024, 3, 1, 10));
  EXPECT_EQ(r.sessions.at(0).ping_targets, std::vector<std::string>{"grün.example"});
}

// [SECTION] one folder

TEST(ParseFolder, OrderByModificationTimeThenLowerCaseName) {
  TempDir dir;
  const auto make = [&](const char* name, const char* stamp, double mtime) {
    write_bytes(dir / name, std::string(stamp) + " 0:00:10\n");
    testing::set_mtime(dir / name, mtime);
  };
  // By time linkwacht log.txt comes first, at 1000; the two files at 2000 tie and are ordered by
  // lower-case name, a before b. The entries at 500 would sort to the front if one of them were
  // taken by mistake: a wrong ending, a wrong name and a file in a subfolder.
  make("Linkwacht Log b.txt", "01.03.2024 10:00:00", 2000);
  make("LINKWACHT LOG A.TXT", "01.03.2024 11:00:00", 2000);
  make("linkwacht log.txt", "01.03.2024 12:00:00", 1000);
  make("Linkwacht Log c.txt.bak", "01.03.2024 13:00:00", 500);
  make("Other.txt", "01.03.2024 13:00:00", 500);
  std::filesystem::create_directories(dir / "sub");
  make("sub/Linkwacht Log d.txt", "01.03.2024 13:00:00", 500);
  const ParseResult r = parse_log_folder(dir.path());
  ASSERT_EQ(r.outages.size(), 3u);
  EXPECT_EQ(r.outages[0].start, make_datetime(2024, 3, 1, 12));
  EXPECT_EQ(r.outages[1].start, make_datetime(2024, 3, 1, 11));
  EXPECT_EQ(r.outages[2].start, make_datetime(2024, 3, 1, 10));
  EXPECT_EQ(r.files_read.size(), 3u);
  EXPECT_EQ(r.sessions.size(), 3u);
}

// A folder this large has its status queries shared between threads: every
// file still sorts by its own time, whichever thread asked for it.
TEST(ParseFolder, ManyFilesSortByTheirOwnTimes) {
  TempDir dir;
  constexpr int kFiles = 301;
  for (int i = 0; i < kFiles; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Linkwacht Log %03d.txt", i);
    write_bytes(dir / name, "01.03.2024 10:00:00 Log Start\n");
    // Newest first by name, and the two halves of the listing interleaved.
    testing::set_mtime(dir / name, 1'000'000.0 - (i % 2 == 0 ? i : kFiles + i));
  }
  const ParseResult r = parse_log_folder(dir.path());
  ASSERT_EQ(r.files_read.size(), static_cast<std::size_t>(kFiles));
  for (std::size_t i = 1; i < r.files_read.size(); ++i) {
    // Asks the disk again for the returned path, so a time paired with the wrong file would show
    // as a break in the order.
    const auto time_of = [&](std::size_t k) { return *modification_time(r.files_read[k]); };
    EXPECT_LT(time_of(i - 1), time_of(i)) << r.files_read[i - 1] << " " << r.files_read[i];
  }
}

// The paths of the files are the folder joined with each name, however the
// folder is spelled: notes, exports and the cache compare them.
TEST(ParseFolder, FilePathsAreTheFolderJoinedWithTheName) {
  TempDir dir;
  write_bytes(dir / "Linkwacht Log 1.txt", "01.03.2024 10:00:00 0:00:10\n");
  const std::string plain = dir.path().string();
  for (const std::string& folder : {plain, plain + "/", plain + "/.", plain + "//"}) {
    const ParseResult r = parse_log_folder(folder);
    ASSERT_EQ(r.files_read.size(), 1u) << folder;
    // Native strings are compared because path equality would treat a doubled slash as a single
    // one.
    EXPECT_EQ(r.files_read[0].native(), (std::filesystem::path(folder) / "Linkwacht Log 1.txt").native())
        << folder;
    EXPECT_EQ(list_log_files(folder), r.files_read) << folder;
  }
}

TEST(ParseFolder, MissingEmptyAndOddFolders) {
  TempDir dir;
  // For a missing folder the note names the folder itself in place of a file, and the call returns
  // instead of throwing.
  ParseResult r = parse_log_folder(dir / "missing");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].message, "Logordner existiert nicht");
  EXPECT_EQ(r.warnings[0].severity, Severity::error);
  EXPECT_EQ(r.warnings[0].source_file, dir / "missing");

  r = parse_log_folder(dir.path());
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].message, "Keine LinkwachtMonitor-Protokolle gefunden");

  // A folder named like a log file is reported, the real files still count.
  std::filesystem::create_directories(dir / "Linkwacht Log folder.txt");
  write_bytes(dir / "Linkwacht Log 1.txt", "01.03.2024 10:00:00 Log Start\n01.03.2024 11:00:00 Log End\n");
  r = parse_log_folder(dir.path());
  EXPECT_EQ(r.sessions.size(), 1u);
  EXPECT_EQ(r.files_read.size(), 1u);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].message, LOG_ENTRY_IS_FOLDER_MESSAGE);
  EXPECT_EQ(r.warnings[0].severity, Severity::error);
}

TEST(ParseFolder, UnreadableFileBecomesAnErrorNote) {
  TempDir dir;
#ifdef _WIN32
  // Held open by another program that shares it with nobody (a monitor
  // writing it, a virus scanner): it cannot be opened for reading.
  write_bytes(dir / "Linkwacht Log 1.txt", "01.03.2024 10:00:00 Log Start\r\n");
  const HANDLE held = CreateFileW((dir / "Linkwacht Log 1.txt").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ParseResult r = parse_log_folder(dir.path());
  CloseHandle(held);
#else
  // A link to itself cannot be opened, not even by an administrator.
  std::filesystem::create_symlink("Linkwacht Log 1.txt", dir / "Linkwacht Log 1.txt");
  const ParseResult r = parse_log_folder(dir.path());
#endif
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_TRUE(r.warnings[0].message.starts_with(LOG_FILE_UNREADABLE_MESSAGE));
  EXPECT_TRUE(r.files_read.empty());
}

TEST(LogFileName, PatternIgnoresCase) {
  // The name with the bytes E2 84 AA holds the Kelvin sign U+212A, whose lower case is an ordinary
  // k, so ignoring case has to go beyond ASCII.
  for (const char* name : {"Linkwacht Log.txt", "linkwacht log 2024.TXT", "LINKWACHT LOG  x .Txt",
                           "Lin\xE2\x84\xAAwacht Log.txt"})
    EXPECT_TRUE(is_log_file_name(name)) << name;
  // The pattern has to cover the whole name: text after .txt or before the first letter is
  // refused, as are a hyphen in place of the blank and a missing letter.
  for (const char* name : {"Linkwacht Log.txt.bak", "Linkwacht-Log.txt", "Linkwacht Lo.txt",
                           "xLinkwacht Log.txt", "Linkwacht Log.text"})
    EXPECT_FALSE(is_log_file_name(name)) << name;
}

}  // namespace
}  // namespace linkwacht

namespace linkwacht {
namespace {

// Whatever a log file holds, parsing ends normally and the records stay sound.
TEST(ParseRobustness, MutatedAndRandomFilesNeverBreakTheParser) {
  testing::TempDir dir;
  const std::string seed =
      "07.03.2024 08:00:12 Log Start\r\nPing Target 1: 8.8.8.8\r\nTest Interval (seconds): 5\r\n"
      "07.03.2024 09:14:03 0:00:47\r\nLAN OK - 192.168.178.1 responded in 2 ms\r\n0:00:05\r\n"
      "Monitor Duration 23:58:40\r\nFailure Count 2\r\n08.03.2024 07:58:52 Log End\r\n";
  // The standard fixes the sequence of mt19937 for a given seed, so each run of the test tries the
  // same 400 texts.
  std::mt19937 random(42);
  for (int round = 0; round < 400; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 12);
    for (int e = 0; e < edits; ++e) {
      // The place may be one past the last byte, where an insertion is allowed but erasing or
      // replacing is not; those two check for it.
      const std::size_t at = random() % (text.size() + 1);
      switch (random() % 4) {
        case 0: text.insert(at, 1, static_cast<char>(random() % 256)); break;
        case 1: if (at < text.size()) text.erase(at, 1); break;
        // One byte goes in at a time, so a lead byte such as C2 or E2 can stand without the rest
        // of its character, and the text is then no longer valid UTF-8.
        case 2: if (at < text.size()) text[at] = "0123456789:./- \r\n\xC2\xA0\xE2\x80\xA8"[random() % 20]; break;
        default: text.insert(at, "99999999999999999999"); break;
      }
    }
    if (round % 10 == 0) {
      text.clear();
      for (int i = 0; i < 300; ++i) text += static_cast<char>(random() % 256);
    }
    testing::write_bytes(dir / "Linkwacht Log x.txt", text);
    const ParseResult r = parse_log_folder(dir.path());
    ASSERT_EQ(r.files_read.size(), 1u);
    for (const Outage& o : r.outages) {
      ASSERT_TRUE(o.source_file);
      // A sum of hours, minutes and seconds that overflowed could show up as negative. The end is
      // computed only to see that no accepted duration makes it throw.
      ASSERT_GE(o.duration_seconds, 0);
      (void)o.end();
    }
  }
}

}  // namespace
}  // namespace linkwacht

// [SECTION] reading in runs, on several cores, and by hand

namespace linkwacht {
namespace {

// Every field of every record, so that two ways of parsing can be compared.
void expect_same_result(const ParseResult& a, const ParseResult& b, const std::string& context) {
  // The trace adds the context to each failure below it. Sizes are asserted before a loop indexes
  // both lists: a mismatch leaves this function at once, but not its caller, so callers with many
  // rounds ask HasFailure themselves.
  SCOPED_TRACE(context);
  EXPECT_EQ(a.files_read, b.files_read);
  ASSERT_EQ(a.sessions.size(), b.sessions.size());
  for (std::size_t i = 0; i < a.sessions.size(); ++i) {
    const MonitoringSession &x = a.sessions[i], &y = b.sessions[i];
    EXPECT_EQ(x.source_file, y.source_file);
    EXPECT_EQ(x.start, y.start);
    EXPECT_EQ(x.end, y.end);
    EXPECT_EQ(x.monitor_duration_seconds, y.monitor_duration_seconds);
    EXPECT_EQ(x.ping_targets, y.ping_targets);
    EXPECT_EQ(x.ping_wait_ms, y.ping_wait_ms);
    EXPECT_EQ(x.test_interval_seconds, y.test_interval_seconds);
    EXPECT_EQ(x.minimum_failure_seconds, y.minimum_failure_seconds);
    EXPECT_EQ(x.outage_count_summary, y.outage_count_summary);
    EXPECT_EQ(x.is_complete, y.is_complete);
  }
  ASSERT_EQ(a.outages.size(), b.outages.size());
  for (std::size_t i = 0; i < a.outages.size(); ++i) {
    const Outage &x = a.outages[i], &y = b.outages[i];
    SCOPED_TRACE("outage " + std::to_string(i));
    EXPECT_EQ(x.start, y.start);
    EXPECT_EQ(x.duration_seconds, y.duration_seconds);
    EXPECT_EQ(x.cause, y.cause);
    EXPECT_EQ(x.router_ip, y.router_ip);
    EXPECT_EQ(x.router_latency_ms, y.router_latency_ms);
    EXPECT_EQ(x.source_file, y.source_file);
    EXPECT_EQ(x.session_start, y.session_start);
    EXPECT_EQ(x.data_note, y.data_note);
  }
  ASSERT_EQ(a.warnings.size(), b.warnings.size());
  for (std::size_t i = 0; i < a.warnings.size(); ++i) {
    const ParseWarning &x = a.warnings[i], &y = b.warnings[i];
    SCOPED_TRACE("note " + std::to_string(i));
    EXPECT_EQ(x.source_file, y.source_file);
    EXPECT_EQ(x.message, y.message);
    EXPECT_EQ(x.line_number, y.line_number);
    EXPECT_EQ(x.raw_line, y.raw_line);
    EXPECT_EQ(x.severity, y.severity);
  }
}

// What a run leaves to the next one: an outage waiting for its router line,
// outages before the first start line, a later second start line, settings,
// notes with line numbers, blank lines and a line with a non-ASCII byte.
constexpr std::string_view kAcrossRuns =
    "\r\n"
    "07.03.2024 09:00:00 0:00:30\r\n"
    "Ping Target 1: 8.8.8.8\r\n"
    "\r\n"
    "LAN OK - 192.168.178.1 responded in 2 ms\r\n"
    "LAN Failed - No router response\r\n"
    "07.03.2024 08:00:12 Log Start\r\n"
    "07.03.2024 09:14:03 0:00:47\r\n"
    "Test Interval (seconds): 5\r\n"
    "31.02.2024 09:15:00 0:00:10\r\n"
    "\xC2\xA0Ping Target 2: caf\xC3\xA9\r\n"
    "lan failed - no router response\r\n"
    "0:00:05\n"
    "07.03.2024 09:20:00 0:01:00\r"
    "07.03.2024 09:30:00 0:02:00\n"
    "Monitor Duration 23:58:40\r\n"
    "07.03.2024 10:00:00 Log Start\r\n"
    "lAn Ok-fe80::1 responded in 12ms\r\n"
    "Failure Count 9\r\n"
    "08.03.2024 07:58:52 Log End";

TEST(ParseRuns, EveryCutAtLineEndsGivesTheResultOfOneRun) {
  const std::filesystem::path path = "Linkwacht Log 1.txt";
  detail::TextParseOptions whole;
  // A run size of 1 MiB is far more than the text, so the reference is a single run on a single
  // thread.
  whole.run_bytes = 1 << 20;
  whole.threads = 1;
  const ParseResult expected = detail::parse_log_text(path, kAcrossRuns, whole);
  // The fixture really has what the runs must hand on.
  ASSERT_EQ(expected.outages.size(), 5u);
  EXPECT_EQ(expected.outages[0].cause, Cause::provider);
  EXPECT_FALSE(expected.outages[0].session_start);
  // The second start line stands between this outage and its router line. The outage must keep the
  // start at 08:00:12 and still receive the address, also when the three lines fall into different
  // runs.
  EXPECT_EQ(expected.outages[4].session_start, make_datetime(2024, 3, 7, 8, 0, 12));
  EXPECT_EQ(expected.outages[4].router_ip, "fe80::1");
  // Cuts fall only at line ends, so a run of 1 byte still holds a whole line, and at the full size
  // one run holds everything. Each size is tried on one, two and three threads, since the joined
  // result may not depend on which run finishes first.
  for (std::size_t run_bytes = 1; run_bytes <= kAcrossRuns.size(); ++run_bytes) {
    for (unsigned threads : {1u, 2u, 3u}) {
      detail::TextParseOptions options;
      options.run_bytes = run_bytes;
      options.threads = threads;
      expect_same_result(detail::parse_log_text(path, kAcrossRuns, options), expected,
                         "runs of " + std::to_string(run_bytes) + " bytes on " +
                             std::to_string(threads) + " threads");
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The hand-written readers of plain-ASCII lines give what the patterns give,
// and runs on several cores what one run gives, whatever the lines hold.
TEST(ParseRuns, HandReadersAndRunsAgreeWithThePatternsOnMutatedLogs) {
  const std::string seed(kAcrossRuns);
  // Fragments that are valid by themselves or nearly so. Put into the middle of a line they make
  // two entries meet, such as a router message within a stamp, or leave a label without its value.
  const std::vector<std::string> pieces = {
      "LAN OK - 1.2.3.4 responded in 5 ms", "lan failed-no router response", "Ping Target 9:",
      "12:00:00", "01.01.2024 00:00:00 0:00:01", " AM", "pm", "\t", "\x1F", "3/7/2024 9:14:03 PM 0:01:47",
      "Wait for Ping (milliseconds):  700", "Failure Count 1:00:00", "Monitor Duration 77", "-", ":"};
  std::mt19937 random(7);
  const std::filesystem::path path = "Linkwacht Log 1.txt";
  for (int round = 0; round < 600; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % (text.size() + 1);
      switch (random() % 4) {
        case 0: text.insert(at, 1, "0123456789:./- \r\nAaPpMmLN"[random() % 25]); break;
        case 1: if (at < text.size()) text.erase(at, 1); break;
        case 2: text.insert(at, pieces[random() % pieces.size()]); break;
        // Values below 128 keep the damaged lines plain ASCII, and plain-ASCII lines are the ones
        // the hand readers take.
        default: if (at < text.size()) text[at] = static_cast<char>(random() % 128); break;
      }
    }
    // The reference sends the lines through the patterns on one thread, while the other side
    // combines hand readers, runs of 1 to 80 bytes and two threads. A difference can come from any
    // of these; the whole text in the context lets it be tried again by itself.
    detail::TextParseOptions reference;
    reference.threads = 1;
    reference.patterns_only = true;
    detail::TextParseOptions fast;
    fast.run_bytes = 1 + random() % 80;
    fast.threads = 2;
    expect_same_result(detail::parse_log_text(path, text, fast),
                       detail::parse_log_text(path, text, reference), "text: " + text);
    if (::testing::Test::HasFailure()) return;
  }
}

// Lines close to the shapes the monitor writes, which the hand readers take
// on their quickest way or must leave to the general one: each, after an
// outage that waits for its router line and a stamp of the same day, must
// give what the patterns give.
TEST(ParseRuns, NearMissesOfTheCommonShapesAgreeWithThePatterns) {
  // The durations are tried at a limit: 27777777:46:40 is 99,999,997,200 + 2,800 = 100,000,000,000
  // seconds, and the next case is one second more. The ping wait is tried at the same number and
  // at one above. The table holds no expected results, so a new case needs only a name and its
  // lines.
  const struct {
    const char* name;
    std::string_view lines;
  } cases[] = {
      {"router line as written", "LAN OK - 192.168.178.1 responded in 8 ms"},
      {"router line, two blanks after the dash", "LAN OK -  192.168.178.1 responded in 8 ms"},
      {"router line, no blank before ms", "LAN OK - 192.168.178.1 responded in 8ms"},
      {"router line, upper-case MS", "LAN OK - 192.168.178.1 responded in 8 MS"},
      {"router line, tab before the latency", "LAN OK - 192.168.178.1 responded in\t8 ms"},
      {"router line without latency", "LAN OK - 192.168.178.1 responded in ms"},
      {"router line without address", "LAN OK - responded in 8 ms"},
      {"router line, overlong latency", "LAN OK - 1.2.3.4 responded in 99999999999 ms"},
      {"router line, largest latency", "LAN OK - 1.2.3.4 responded in 2147483647 ms"},
      {"router line, text after ms", "LAN OK - fe80::1 responded in 3 msec and more"},
      {"router line, no-break space at the end", "LAN OK - 1.2.3.4 responded in 5 ms\xC2\xA0"},
      {"failure line as written", "LAN Failed - No router response"},
      {"failure line with a full stop", "LAN Failed - No router response."},
      {"failure line cut short", "LAN Failed - No router respons"},
      {"failure then success in one line",
       "LAN Failed - No router response LAN OK - 1.2.3.4 responded in 5 ms"},
      {"success then failure in one line",
       "LAN OK - 1.2.3.4 responded in 5 ms LAN Failed - No router response"},
      {"LAN but neither", "LAN Ok - nothing to see"},
      {"start line as written", "07.03.2024 08:30:00 Log Start"},
      {"start line, upper-case AM", "07.03.2024 08:30:00 AM Log Start"},
      {"start line, lower-case am", "07.03.2024 08:30:00 am Log Start"},
      {"start line, AM without blank", "07.03.2024 08:30:00AM Log Start"},
      {"start line, AM glued to the text", "07.03.2024 08:30:00 AMLog Start"},
      {"start line, no blank before the text", "07.03.2024 08:30:00Log Start"},
      {"start line, two blanks in the stamp", "07.03.2024  08:30:00 Log Start"},
      {"start line, tab after the stamp", "07.03.2024 08:30:00\tLog Start"},
      {"start line, one-digit day and hour", "7.3.2024 8:30:00 Log Start"},
      {"start line, letter before the stamp", "x7.03.2024 08:30:00 Log Start"},
      {"start line, 30 February", "30.02.2024 08:30:00 Log Start"},
      {"start line, 29 February of a leap year", "29.02.2024 08:30:00 Log Start"},
      {"start line, 29 February of another year", "29.02.2023 08:30:00 Log Start"},
      {"end line, hour 24 on a known day", "07.03.2024 24:00:00 Log End"},
      {"end line, second 60", "07.03.2024 23:59:60 Log End"},
      {"end line, slashed stamp with PM", "03/07/2024 9:14:03 PM Log End"},
      {"outage, hour 24 on a known day", "07.03.2024 24:00:00 0:00:10"},
      {"outage, minute 60 on a known day", "07.03.2024 10:60:00 0:00:10"},
      {"outage, impossible day, then the known day again",
       "31.02.2024 10:00:00 0:00:10\r\n07.03.2024 10:00:00 0:00:11"},
      {"outages on two days in turn",
       "08.03.2024 00:00:01 0:00:10\r\n07.03.2024 23:59:59 0:00:11\r\n08.03.2024 00:00:02 0:00:12"},
      {"stamp, letter in the day", "0x.03.2024 10:00:00 0:00:10"},
      {"stamp, hyphen after the day", "07-03.2024 10:00:00 0:00:10"},
      {"stamp, hyphen after the month", "07.03-2024 10:00:00 0:00:10"},
      {"stamp, letter in the year", "07.03.202x 10:00:00 0:00:10"},
      {"stamp, underscore before the time", "07.03.2024_10:00:00 0:00:10"},
      {"stamp, letter in the hour", "07.03.2024 1x:00:00 0:00:10"},
      {"stamp, dot after the hour", "07.03.2024 10.00:00 0:00:10"},
      {"stamp, letter in the minutes", "07.03.2024 10:0x:00 0:00:10"},
      {"stamp, dot after the minutes", "07.03.2024 10:00.00 0:00:10"},
      {"stamp, letter in the seconds", "07.03.2024 10:00:0x 0:00:10"},
      {"stamp, three digits of seconds", "07.03.2024 10:00:001 0:00:10"},
      {"stamp, one digit of seconds", "07.03.2024 10:00:0 0:00:10"},
      {"stamp, one digit of minutes", "07.03.2024 10:0:00 0:00:10"},
      {"outage as written, one digit of hours", "07.03.2024 10:00:00 1:02:03"},
      {"outage as written, two digits of hours", "07.03.2024 10:00:00 12:02:03"},
      {"outage, three digits of hours", "07.03.2024 10:00:00 123:02:03"},
      {"outage, minutes and seconds beyond 59", "07.03.2024 10:00:00 1:75:99"},
      {"outage, one digit of minutes", "07.03.2024 10:00:00 12:2:03"},
      {"outage, three digits of seconds", "07.03.2024 10:00:00 1:02:003"},
      {"outage, colon in place of a digit", "07.03.2024 10:00:00 1::2:03"},
      {"outage, tab before the duration", "07.03.2024 10:00:00\t1:02:03"},
      {"outage, letter in the duration", "07.03.2024 10:00:00 1a02:03"},
      {"outage, letter in the hours", "07.03.2024 10:00:00 1x:02:03"},
      {"outage, letter as the last digit", "07.03.2024 10:00:00 1:02:0x"},
      {"outage, largest duration", "07.03.2024 10:00:00 27777777:46:40"},
      {"outage, duration one second too long", "07.03.2024 10:00:00 27777777:46:41"},
      {"outage, overlong hours", "07.03.2024 10:00:00 99999999999999999999:00:00"},
      {"outage, leading zeros", "07.03.2024 10:00:00 0000000000000000000000001:00:00"},
      {"duration alone, overlong", "99999999999999999999:00:00"},
      {"setting, largest value", "Wait for Ping (milliseconds): 100000000000"},
      {"setting, value too large", "Wait for Ping (milliseconds): 100000000001"},
      {"setting, overlong value", "Test Interval (seconds): 99999999999999999999999"},
  };
  const std::filesystem::path path = "Linkwacht Log 1.txt";
  for (const auto& c : cases) {
    // The last form has no line break at all, so a reader that looks ahead meets the end of the
    // text right after the case.
    for (const char* end : {"\r\n", "\n", ""}) {
      const std::string text = "07.03.2024 08:00:00 Log Start\r\n07.03.2024 09:00:00 0:00:30\r\n" +
                               std::string(c.lines) + end;
      detail::TextParseOptions reference;
      reference.threads = 1;
      reference.patterns_only = true;
      detail::TextParseOptions fast;
      // One thread and the default run size leave the hand readers as the difference under test.
      fast.threads = 1;
      expect_same_result(detail::parse_log_text(path, text, fast),
                         detail::parse_log_text(path, text, reference), c.name);
    }
  }
}

// [SECTION] entries that are no files

TEST(ParseFolder, FifoNamedLikeALogIsANoteAndNeverWaitedFor) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFOs in its file systems";
#else
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "Linkwacht Log 2.txt").c_str(), 0600), 0);
  write_bytes(dir / "Linkwacht Log 1.txt", "01.03.2024 10:00:00 Log Start\n01.03.2024 11:00:00 Log End\n");
  const ParseResult r = parse_log_folder(dir.path());  // would hang on a blocking read
  EXPECT_EQ(r.sessions.size(), 1u);
  EXPECT_EQ(r.files_read, std::vector<std::filesystem::path>{dir / "Linkwacht Log 1.txt"});
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].message,
            "Eintrag mit dem Namen einer Protokolldatei ist keine reguläre Datei und wurde übersprungen");
  EXPECT_EQ(r.warnings[0].severity, Severity::error);
  EXPECT_EQ(r.warnings[0].source_file, dir / "Linkwacht Log 2.txt");
#endif
}

// The small files of a large folder go to the cores in batches of a few
// hundred KB; whatever batch a file lands in, its records join the folder's
// in the order of the files, each file's exactly as when it is parsed alone.
TEST(ParseFolder, FilesSpreadOverManyBatchesJoinInOrder) {
  TempDir dir;
  constexpr int kFiles = 24;
  // Filled by place in time, so that walking it gives the files in the order the folder must
  // return.
  std::vector<std::filesystem::path> by_time(kFiles);
  for (int k = 0; k < kFiles; ++k) {
    char day[16], name[64];
    std::snprintf(day, sizeof day, "%02d.03.2024", k + 1);
    std::snprintf(name, sizeof name, "Linkwacht Log %02d.txt", k);
    std::string text = std::string(day) + " 00:00:01 Log Start\r\n";
    // About 40 KB a file, a megabyte in all: several batches.
    for (int i = 0; i < 600; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "%s %02d:%02d:%02d 0:00:%02d\r\n", day, i / 60 % 24, i % 60,
                    k, 1 + i % 50);
      text += line;
      text += i % 3 == 0 ? "LAN Failed - No router response\r\n"
                         : "LAN OK - 10.0.0." + std::to_string(k) + " responded in 3 ms\r\n";
    }
    if (k % 5 == 1) text += "kein Protokolleintrag\r\n";
    // Only even files have an end line, so the odd ones each add a note about the missing end, and
    // the order of the notes is tested too.
    if (k % 2 == 0) text += std::string(day) + " 23:59:59 Log End\r\n";
    write_bytes(dir / name, text);
    // The listing's order is not the files' order: the times interleave.
    const int place = k % 2 == 0 ? k / 2 : kFiles - 1 - k / 2;
    // Even files count up from the front and odd ones down from the back: files 0, 1, 2, 3 get
    // places 0, 23, 1, 22. Each place from 0 to 23 is used once, so no two times are equal and no
    // entry of by_time stays empty.
    testing::set_mtime(dir / name, 1'000'000.0 + place);
    by_time[static_cast<std::size_t>(place)] = dir / name;
  }
  ParseResult expected;
  for (const std::filesystem::path& file : by_time) {
    ParseResult alone = parse_log_file(file);
    const auto append = [](auto& into, auto& from) {
      into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    };
    append(expected.files_read, alone.files_read);
    append(expected.sessions, alone.sessions);
    append(expected.outages, alone.outages);
    append(expected.warnings, alone.warnings);
  }
  ASSERT_EQ(expected.outages.size(), std::size_t{kFiles} * 600);
  expect_same_result(parse_log_folder(dir.path()), expected, "folder against its files alone");
}

// Handed to a sink instead of kept, a folder's outages come in the order the
// result would hold them, and the result's other lists stay as they are:
// small files from batches, large ones piece by piece as their runs are
// joined on both cores, and files taken from the cache. A large file that
// turns out not to be UTF-8 after some of its pieces came takes them back
// and comes again, decoded.
TEST(ParseFolder, OutagesHandedToASinkComeInTheResultsOrder) {
  TempDir dir;
  const auto log = [](int day, int outages, int width) {
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d.03.2024", day);
    std::string text = std::string(stamp) + " 00:00:01 Log Start\r\n";
    for (int i = 0; i < outages; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "%s %02d:%02d:%02d 0:%02d:%02d\r\n", stamp, i / 3600 % 24,
                    i / 60 % 60, i % 60, i % 60, 1 + i % 50);
      text += line;
      // Now and then the router line of an outage is the first line of a run.
      text += i % 3 == 0 ? "LAN Failed - No router response\r\n"
                         : "LAN OK - 10.0.0." + std::to_string(day) + " responded in " +
                               std::string(static_cast<std::size_t>(width), '1') + " ms\r\n";
    }
    return text;
  };
  for (int k = 0; k < 12; ++k) {
    const std::string name = "Linkwacht Log " + std::to_string(10 + k) + ".txt";
    // Two of them long enough to be read in runs; the second has a cp1252
    // byte in its last run.
    const bool large = k == 5 || k == 9;
    std::string text = log(k + 1, large ? 50'000 : 2'000, large ? 8 : 1);
    if (k == 9) text += "Notiz: M\xE4rz\r\n10.03.2024 23:00:00 0:00:07\r\n";
    write_bytes(dir / name, text);
    testing::set_mtime(dir / name, 1'000'000.0 + (k * 7) % 12);
  }
  ASSERT_GE(std::filesystem::file_size(dir / "Linkwacht Log 15.txt"), 3u << 20);
  const ParseResult whole = parse_log_folder(dir.path());
  ASSERT_EQ(whole.outages.size(), 10u * 2'000 + 2 * 50'000 + 1);

  struct Collecting : OutageSink {
    std::vector<Outage> outages;
    std::size_t at_mark = 0, marks = 0, taken_back = 0;
    void add(std::span<const Outage> some) override {
      outages.insert(outages.end(), some.begin(), some.end());
    }
    void mark() override { at_mark = outages.size(), ++marks; }
    void back_to_mark() override { outages.resize(at_mark), ++taken_back; }
  };
  ParseCache cache;
  const struct {
    const char* step;
    ParseCache* cache;
    std::size_t marks, taken_back;  // only without a cache are large files handed over in pieces
  } steps[] = {
      {"without a cache", nullptr, 2, 1},
      {"first load into a cache", &cache, 0, 0},
      {"all from the cache", &cache, 0, 0},
  };
  for (const auto& step : steps) {
    Collecting sink;
    ParseResult kept = parse_log_folder(dir.path(), {.cache = step.cache, .sink = &sink});
    EXPECT_TRUE(kept.outages.empty()) << step.step;
    EXPECT_EQ(sink.marks, step.marks) << step.step;
    EXPECT_EQ(sink.taken_back, step.taken_back) << step.step;
    kept.outages = std::move(sink.outages);
    expect_same_result(kept, whole, step.step);
  }
}

// [SECTION] reloads through the cache

TEST(ParseCache, ReloadsEqualAFullLoadAndReadOnlyWhatChanged) {
  TempDir dir;
  const auto log = [](const char* day, int outages) {
    std::string text = std::string(day) + " 08:00:00 Log Start\r\n";
    for (int i = 0; i < outages; ++i)
      text += std::string(day) + " 09:0" + std::to_string(i) + ":00 0:00:1" + std::to_string(i) +
              "\r\nLAN OK - 10.0.0.1 responded in 3 ms\r\n";
    return text;
  };
  write_bytes(dir / "Linkwacht Log 1.txt", log("01.03.2024", 3) + "01.03.2024 23:00:00 Log End\r\n");
  write_bytes(dir / "Linkwacht Log 2.txt", log("02.03.2024", 2));
  write_bytes(dir / "Linkwacht Log 3.txt", log("03.03.2024", 4));
  testing::set_mtime(dir / "Linkwacht Log 1.txt", 1000);
  testing::set_mtime(dir / "Linkwacht Log 2.txt", 2000);
  testing::set_mtime(dir / "Linkwacht Log 3.txt", 3000);

  ParseCache cache;
  const auto reload = [&](const std::string& step, std::size_t expected_reread) {
    const ParseResult cached = parse_log_folder(dir.path(), {.cache = &cache});
    EXPECT_EQ(cache.files_reread(), expected_reread) << step;
    expect_same_result(cached, parse_log_folder(dir.path()), step);
  };
  reload("first load", 3);
  reload("nothing changed", 0);

  std::ofstream(dir / "Linkwacht Log 3.txt", std::ios::app | std::ios::binary)
      << "03.03.2024 10:00:00 0:05:00\r\nLAN Failed - No router response\r\n";
  reload("appended", 1);

  write_bytes(dir / "Linkwacht Log 2.txt", log("02.03.2024", 1));
  testing::set_mtime(dir / "Linkwacht Log 2.txt", 2000);
  reload("truncated, modification time kept", 1);

  // Same size, new content, another modification time: now sorts last.
  std::string same_size = testing::read_bytes(dir / "Linkwacht Log 1.txt");
  same_size.replace(same_size.find("01.03.2024 09:00:00"), 10, "05.03.2024");
  write_bytes(dir / "Linkwacht Log 1.txt", same_size);
  testing::set_mtime(dir / "Linkwacht Log 1.txt", 4000);
  reload("replaced with the same size", 1);

  // Same size and the modification time set back: the change time still tells.
  same_size.replace(same_size.find("05.03.2024 09:00:00"), 10, "06.03.2024");
  write_bytes(dir / "Linkwacht Log 1.txt", same_size);
  testing::set_mtime(dir / "Linkwacht Log 1.txt", 4000);
  reload("replaced, modification time set back", 1);

  std::filesystem::remove(dir / "Linkwacht Log 2.txt");
  reload("deleted", 0);

  write_bytes(dir / "Linkwacht Log 0.txt", log("28.02.2024", 2));
  testing::set_mtime(dir / "Linkwacht Log 0.txt", 500);
  reload("added, sorting first", 1);

  write_bytes(dir / "Linkwacht Log 4.txt", "   \r\n");
  reload("added, blank", 1);

  std::filesystem::create_directories(dir / "other");
  write_bytes(dir / "other/Linkwacht Log 9.txt", log("09.03.2024", 1));
  const ParseResult other = parse_log_folder(dir / "other", {.cache = &cache});
  EXPECT_EQ(cache.files_reread(), 1u);
  expect_same_result(other, parse_log_folder(dir / "other"), "another folder");
  reload("back to the first folder", 4);
}

// A file above the cache's size limit is read by every load and not held;
// the smaller ones still come from the cache, and the result stays whole.
TEST(ParseCache, FilesAboveTheLimitAreReadEveryTimeAndNotKept) {
  TempDir dir;
  std::string small = "01.03.2024 08:00:00 Log Start\r\n01.03.2024 09:00:00 0:00:15\r\n";
  std::string large = "02.03.2024 08:00:00 Log Start\r\n";
  for (int i = 0; i < 40; ++i) large += "02.03.2024 09:" + std::to_string(10 + i) + ":00 0:00:12\r\n";
  write_bytes(dir / "Linkwacht Log 1.txt", small);
  write_bytes(dir / "Linkwacht Log 2.txt", large);
  testing::set_mtime(dir / "Linkwacht Log 1.txt", 1000);
  testing::set_mtime(dir / "Linkwacht Log 2.txt", 2000);
  ParseCache cache(small.size() + 10);
  for (const char* step : {"first load", "nothing changed"}) {
    const ParseResult cached = parse_log_folder(dir.path(), {.cache = &cache});
    expect_same_result(cached, parse_log_folder(dir.path()), step);
    EXPECT_EQ(cached.outages.size(), 41u) << step;
    EXPECT_EQ(cache.files_kept(), 1u) << step;
    EXPECT_EQ(cache.files_reread(), std::string_view(step) == "first load" ? 2u : 1u) << step;
  }
  // The small file grows past the limit: it leaves the cache.
  write_bytes(dir / "Linkwacht Log 1.txt", small + std::string(20, ' ') + "\r\n");
  testing::set_mtime(dir / "Linkwacht Log 1.txt", 1000);
  expect_same_result(parse_log_folder(dir.path(), {.cache = &cache}), parse_log_folder(dir.path()), "grown");
  EXPECT_EQ(cache.files_kept(), 0u);
  EXPECT_EQ(cache.files_reread(), 2u);
}

}  // namespace
}  // namespace linkwacht

namespace linkwacht {
namespace {

// A large file is read in runs straight from the file, each beginning after
// the first LF at or beyond its place: every run size gives the whole file's
// result, and what cannot be read so is handed back to be read whole.
TEST(ParseRuns, RunsReadStraightFromTheFileMeetWithoutGapOrOverlap) {
  testing::TempDir dir;
  const auto path = dir / "Linkwacht Log 1.txt";
  const std::string with_bom = "\xEF\xBB\xBF" + std::string(kAcrossRuns);
  for (const std::string& text : {std::string(kAcrossRuns), with_bom}) {
    testing::write_bytes(path, text);
    const ParseResult expected = parse_log_file(path);
    for (std::size_t run_bytes = 1; run_bytes <= text.size() + 1; ++run_bytes) {
      const auto runs = detail::parse_log_file_in_runs(path, text.size(), run_bytes, 2);
      ASSERT_TRUE(runs) << run_bytes;
      expect_same_result(*runs, expected, "runs of " + std::to_string(run_bytes) + " bytes");
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Not UTF-8 (a cp1252 u-umlaut near the end), or shorter than announced.
  const std::string cp1252 = std::string(kAcrossRuns) + "\r\nGr\xFC\xDF" "e\r\n";
  testing::write_bytes(path, cp1252);
  // The byte FC never occurs in UTF-8. It stands near the end, so runs before it can parse without
  // trouble and the whole result must still be withheld.
  EXPECT_FALSE(detail::parse_log_file_in_runs(path, cp1252.size(), 16, 2));
  testing::write_bytes(path, kAcrossRuns);
  // The announced size is 100 bytes more than the file holds, as if it had been cut after its size
  // was asked for.
  EXPECT_FALSE(detail::parse_log_file_in_runs(path, kAcrossRuns.size() + 100, 16, 2));
}

// A run's end is sought by reading on a little, then more: a line far longer
// than those reads must still end its run at the right place.
TEST(ParseRuns, RunsMeetBehindLinesLongerThanTheReadsAhead) {
  testing::TempDir dir;
  const auto path = dir / "Linkwacht Log 1.txt";
  // The cut at byte 200 falls inside the setting line and leaves "Test Int" before the long target
  // and "erval (seconds): 5" after it. Neither half is a setting, which does no harm here, as the
  // reference sees the same text. The blank line of 5,000 characters puts a second long stretch
  // before the last outage.
  const std::string text = std::string(kAcrossRuns.substr(0, 200)) + "\r\nPing Target 1: " +
                           std::string(150'000, 'x') + "\r\n" + std::string(kAcrossRuns.substr(200)) +
                           "\r\n" + std::string(5'000, ' ') + "\r\n07.03.2024 09:40:00 0:00:09\r\n";
  testing::write_bytes(path, text);
  const ParseResult expected = parse_log_file(path);
  ASSERT_EQ(expected.sessions.size(), 1u);
  ASSERT_EQ(expected.sessions[0].ping_targets.size(), 3u);
  // The sizes lie on both sides of 4,096 bytes and of the long line's length. With 70,000 the
  // places 70,000 and 140,000 both fall into the long line, and the first LF beyond either is the
  // one at its end, so the run between them is empty and must add nothing. 160,000 exceeds the
  // whole text.
  for (const std::size_t run_bytes : {100, 4'095, 4'096, 5'000, 20'000, 70'000, 149'990, 160'000}) {
    const auto runs = detail::parse_log_file_in_runs(path, text.size(), run_bytes, 2);
    ASSERT_TRUE(runs) << run_bytes;
    expect_same_result(*runs, expected, "runs of " + std::to_string(run_bytes) + " bytes");
  }
}

}  // namespace
}  // namespace linkwacht

// [SECTION] files without line ends and lines longer than a line may be

namespace linkwacht {
namespace {

// Small read limits for one test, so that small files reach the paths of
// large ones; the defaults come back afterwards.
class SmallLimits {
 public:
  explicit SmallLimits(detail::ReadLimits limits) : saved_(detail::read_limits()) {
    detail::set_read_limits(limits);
  }
  ~SmallLimits() { detail::set_read_limits(saved_); }

 private:
  detail::ReadLimits saved_;
};

std::vector<std::int64_t> long_line_numbers(const ParseResult& r) {
  std::vector<std::int64_t> numbers;
  for (const ParseWarning& w : r.warnings)
    if (w.message == LOG_LINE_TOO_LONG_MESSAGE) numbers.push_back(w.line_number.value_or(-1));
  return numbers;
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A line longer than the limit is noted with its number and not read, however
// the runs cut the file: inside it, at its ends or not at all; every other
// line reads as ever. Before, a run looked for the next LF to the end of the
// file, so a file without one cost time and memory with the square of its size.
TEST(ParseLongLines, NotedNotReadWhereverTheRunsCut) {
  constexpr std::size_t kLine = 64;
  const SmallLimits limits({std::size_t{1} << 20, kLine});
  const std::string head = "07.03.2024 08:00:00 Log Start\r\n07.03.2024 09:00:00 0:00:30\r\n";
  const std::string tail = "07.03.2024 10:00:00 0:00:40\r\nLAN Failed - No router response\r\n"
                           "08.03.2024 07:58:52 Log End\r\n";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::int64_t> long_lines;
  } cases[] = {
      {"zero bytes only", std::string(3000, '\0'), {1}},
      {"CR line ends only", repeat("07.03.2024 09:00:00 0:00:30\rLAN OK - 10.0.0.1 responded in 3 ms\r", 40), {}},
      {"NEL line ends only", repeat("07.03.2024 09:00:00 0:00:30\xC2\x85", 40), {}},
      {"router text inside a long line",
       head + std::string(300, 'x') + "LAN OK - 1.2.3.4 responded in 3 ms" + std::string(300, 'y') + "\r\n" + tail,
       {3}},
      {"long line of umlauts", head + repeat("\xC3\xA4", 400) + "\n" + tail, {3}},
      {"long line of white space", head + std::string(kLine + 1, ' ') + "\r\n" + tail, {3}},
      {"line of the greatest length", head + "Ping Target 1: " + std::string(kLine - 15, 'z') + "\r\n" + tail, {}},
      {"long lines first and last", std::string(500, 'a') + "\r\n" + head + tail + std::string(200, '\0'), {1, 7}},
      {"long lines one after the other", head + std::string(200, 'a') + "\r" + std::string(200, 'b') + "\r\n" + tail,
       {3, 4}},
      {"not UTF-8 inside a long line", head + std::string(200, 'a') + "\xE4" + std::string(200, 'b') + "\r\n" + tail,
       {3}},
  };
  testing::TempDir dir;
  const auto path = dir / "Linkwacht Log 1.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_bytes(path, c.text);
    const ParseResult expected = parse_log_file(path);
    EXPECT_EQ(long_line_numbers(expected), c.long_lines);
    for (const std::size_t run_bytes : {1, 3, 16, 63, 64, 65, 100, 257, 1000}) {
      const std::string step = std::string(c.name) + ", runs of " + std::to_string(run_bytes);
      detail::TextParseOptions options;
      options.run_bytes = run_bytes;
      options.threads = 2;
      options.line_bytes = kLine;
      expect_same_result(detail::parse_log_text(path, c.text, options), expected, step + " in memory");
      const auto runs = detail::parse_log_file_in_runs(path, c.text.size(), run_bytes, 2);
      if (c.text.find('\xE4') != std::string::npos) {
        EXPECT_FALSE(runs) << step;  // read whole and decoded instead
        continue;
      }
      ASSERT_TRUE(runs) << step;
      expect_same_result(*runs, expected, step + " from the file");
    }
  }
}

// Read in runs, a file costs reads and memory in proportion to its size and
// the run size, whatever its lines: with no line end at all, no run reads on
// further than a line's greatest length.
TEST(ParseLongLines, RunsReadNoFurtherThanALinesLength) {
  constexpr std::size_t kRun = 1024, kLine = 64;
  const SmallLimits limits({kRun, kLine});
  testing::TempDir dir;
  const auto path = dir / "Linkwacht Log 1.txt";
  for (const std::string& text :
       {std::string(200'000, '\0'), repeat("07.03.2024 09:00:00 0:00:30\r", 7'000), std::string(200'000, 'x')}) {
    testing::write_bytes(path, text);
    detail::RunReadStats stats;
    const auto runs = detail::parse_log_file_in_runs(path, text.size(), kRun, 2, &stats);
    ASSERT_TRUE(runs);
    const std::uint64_t count = (text.size() + kRun - 1) / kRun;
    EXPECT_LE(stats.bytes_read, text.size() + count * (kLine + 300)) << text.substr(0, 30);
    // The buffer grows by half its size when it must.
    EXPECT_LE(stats.largest_buffer, 2 * (kRun + kLine + 300)) << text.substr(0, 30);
  }
}

// The folder reads a large file in runs: a file of zero bytes next to a log
// with CR line ends, each as when read alone.
TEST(ParseLongLines, FolderReadsFilesWithoutLineEndsInRuns) {
  const SmallLimits limits({256, 64});
  testing::TempDir dir;
  testing::write_bytes(dir / "Linkwacht Log 1.txt", std::string(5'000, '\0'));
  testing::write_bytes(dir / "Linkwacht Log 2.txt",
                       "07.03.2024 08:00:00 Log Start\r" +
                           repeat("07.03.2024 09:00:00 0:00:30\rLAN OK - 10.0.0.1 responded in 3 ms\r", 60));
  testing::set_mtime(dir / "Linkwacht Log 1.txt", 1000);
  testing::set_mtime(dir / "Linkwacht Log 2.txt", 2000);
  ParseResult expected;
  for (const char* name : {"Linkwacht Log 1.txt", "Linkwacht Log 2.txt"}) {
    ParseResult alone = parse_log_file(dir / name);
    const auto append = [](auto& into, auto& from) { into.insert(into.end(), from.begin(), from.end()); };
    append(expected.files_read, alone.files_read);
    append(expected.sessions, alone.sessions);
    append(expected.outages, alone.outages);
    append(expected.warnings, alone.warnings);
  }
  EXPECT_EQ(long_line_numbers(expected), std::vector<std::int64_t>{1});
  EXPECT_EQ(expected.outages.size(), 60u);
  expect_same_result(parse_log_folder(dir.path()), expected, "folder against its files alone");
}

// [SECTION] checksums of the bytes read

#ifdef _WIN32
// The SHA-256 that Windows' own CNG gives for `bytes` (sha256sum cannot be
// started from Windows; GLib's, which the program uses, would not be a
// second opinion).
std::string sha256sum_of(const std::string& bytes, const std::filesystem::path&) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[32] = {};
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return {};
  const bool ok =
      BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
      BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                     static_cast<ULONG>(bytes.size()), 0) == 0 &&
      BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) return {};
  std::string hex;
  for (unsigned char b : digest) {
    hex += "0123456789abcdef"[b >> 4];
    hex += "0123456789abcdef"[b & 15];
  }
  return hex;
}
#else
// The SHA-256 that sha256sum gives for `bytes`.
std::string sha256sum_of(const std::string& bytes, const std::filesystem::path& scratch) {
  write_bytes(scratch, bytes);
  FILE* pipe = ::popen(("/usr/bin/sha256sum '" + scratch.string() + "'").c_str(), "r");
  char hex[65] = {};
  const std::size_t got = pipe != nullptr ? std::fread(hex, 1, 64, pipe) : 0;
  if (pipe != nullptr) ::pclose(pipe);
  return std::string(hex, got);
}
#endif

// Each way into the parser keeps size and SHA-256 of exactly the bytes it
// read, in the order of files_read: the small-file path, the runs straight
// from the file on one and several threads (a byte order mark included),
// the folder with both, and a reload through the cache.
TEST(ParseChecksums, EveryReadKeepsSizeAndSha256OfTheBytesItParsed) {
  TempDir dir;
  std::string big = "\xEF\xBB\xBF";
  for (int i = 0; i < 300; ++i)
    big += "01.03.2024 10:" + std::to_string(10 + i % 50) + ":00 0:00:45\r\nLAN OK - 10.0.0.1 responded in 3 ms\r\n";
  const std::string small(kAcrossRuns);
  write_bytes(dir / "Linkwacht Log 1.txt", small);
  write_bytes(dir / "Linkwacht Log 2.txt", big);
  testing::set_mtime(dir / "Linkwacht Log 1.txt", 1000);
  testing::set_mtime(dir / "Linkwacht Log 2.txt", 2000);
  const std::string small_hash = sha256sum_of(small, dir.path() / "scratch");
  const std::string big_hash = sha256sum_of(big, dir.path() / "scratch");
  ASSERT_EQ(small_hash.size(), 64u);

  const ParseResult one = parse_log_file(dir / "Linkwacht Log 1.txt");
  ASSERT_EQ(one.file_records.size(), 1u);
  EXPECT_EQ(one.file_records[0].sha256, small_hash);
  EXPECT_EQ(one.file_records[0].size, small.size());
  EXPECT_EQ(one.file_records[0].modified, 1000.0);
  for (unsigned threads : {1u, 2u, 3u}) {
    const auto runs = detail::parse_log_file_in_runs(dir / "Linkwacht Log 2.txt", big.size(), 97, threads);
    ASSERT_TRUE(runs) << threads;
    ASSERT_EQ(runs->file_records.size(), 1u);
    EXPECT_EQ(runs->file_records[0].sha256, big_hash) << threads << " threads";
    EXPECT_EQ(runs->file_records[0].size, big.size());
  }
  const auto check_folder = [&](const ParseResult& r, const std::string& step) {
    ASSERT_EQ(r.files_read.size(), 2u) << step;
    ASSERT_EQ(r.file_records.size(), 2u) << step;
    EXPECT_EQ(r.file_records[0].sha256, small_hash) << step;
    EXPECT_EQ(r.file_records[1].sha256, big_hash) << step;
    EXPECT_EQ(r.file_records[1].size, big.size()) << step;
    EXPECT_EQ(r.file_records[1].modified, 2000.0) << step;
  };
  check_folder(parse_log_folder(dir.path()), "whole files");
  {
    // The second file is large for these limits: read in runs from the file.
    const SmallLimits limits({.run_bytes = 200, .line_bytes = 1 << 20});
    check_folder(parse_log_folder(dir.path()), "in runs");
    ParseCache cache;
    check_folder(parse_log_folder(dir.path(), {.cache = &cache}), "first load");
    check_folder(parse_log_folder(dir.path(), {.cache = &cache}), "from the cache");
  }
}

// The parser's own SHA-256 (the processor's instructions where it has them)
// gives GLib's checksum for every length around the block size, fed whole
// or in pieces of any size.
TEST(ParseChecksums, TheParsersSha256AgreesWithGlibAcrossBlockBoundaries) {
  std::string bytes;
  for (int i = 0; i < 1100; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
  for (std::size_t length : {0u, 1u, 3u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 129u, 1000u, 1100u}) {
    const std::string_view text(bytes.data(), length);
    gchar* reference = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()),
                                                   text.size());
    EXPECT_EQ(detail::sha256_hex(text), reference) << length;
    for (std::size_t piece : {1u, 7u, 63u, 64u, 65u}) {
      detail::Sha256 sha;
      for (std::size_t at = 0; at < text.size(); at += piece) sha.update(text.substr(at, piece));
      EXPECT_EQ(sha.hex(), reference) << length << " bytes in pieces of " << piece;
    }
    g_free(reference);
  }
}

}  // namespace
}  // namespace linkwacht
