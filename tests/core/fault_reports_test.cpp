// The fault report store: round trip with what this version does not know
// kept byte for byte, a damaged file set aside with a German message and
// never overwritten, the atomic write; and the texts the user types.
#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/fault_reports.h"
#include "core/http_client.h"
#include "core/paths.h"
#include "core/update_check.h"
#include "env_var.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "loopback_http_server.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

namespace fs = std::filesystem;

// The parts are not checked here: 2026, 2, 30 would be taken as given, so expected dates in the
// tests must be real calendar days.
Date day(int y, unsigned m, unsigned d) { return Date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}}; }

// Binary mode keeps every byte as given, line ends and invalid UTF-8 included, because the tests
// compare file contents byte for byte. The stream closes on return, so a following load sees the
// whole text.
void write(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A directory iterator has no defined order; sorting lets a test compare the result with a fixed
// list, and so notice a leftover temporary file.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file a later version might write: members and entries this one does not know.
constexpr std::string_view kFromLater = R"({
  "format": 1,
  "app_hint": {"precise": 0.10000000000000000555, "deep": [[[[1e400]]]]},
  "monthly_fee_cents": 3999,
  "reports": [
    {"id": "m7", "received_date": "2026-03-02", "received_time": "23:59", "ticket": "T-4711",
     "note": "Techniker \"kommt\" – Mo", "fixed_on": "2026-03-09", "channel": {"kind": "Hotline", "minutes": 42.50}},
    "a text where a report should be",
    {"received_date": "2026-02-30", "ticket": "kein Tag"},
    {"received_date": "2026-03-10", "ticket": "ohne id"}
  ],
  "later": null
}
)";

TEST(FaultReportStore, RoundTripKeepsWhatItDoesNotKnow) {
  // Follows one file through load, edit, save, load and save again. Of its four entries the first
  // and the last can be read; the bare text and the entry dated 30 February cannot.
  testing::TempDir dir;
  const fs::path path = dir / "stoerungsmeldungen.json";
  write(path, kFromLater);
  FaultReportLoad load = load_fault_reports(path);
  EXPECT_TRUE(load.can_save);
  EXPECT_FALSE(load.set_aside);
  // An unreadable entry is only counted in the message. It neither marks the file as damaged nor
  // stops the readable entries from loading.
  EXPECT_EQ(load.message, "2 Einträge in " + path.string() +
                              " sind keine Störungsmeldungen, die dieses Programm lesen kann; sie bleiben unverändert "
                              "erhalten.");
  FaultReportBook& book = load.book;
  ASSERT_EQ(book.reports.size(), 2u);
  EXPECT_EQ(book.monthly_fee_cents, 3999);
  // A copy, not a reference: the ticket is changed below, and push_back may move the vector's
  // elements, while first.note is still needed after the second load.
  const FaultReport first = book.reports[0];
  EXPECT_EQ(first.id, "m7");
  EXPECT_EQ(first.received_day, day(2026, 3, 2));
  // Times of day are held as minutes since midnight, so 23:59 is 1439.
  EXPECT_EQ(first.received_minute, 23 * 60 + 59);
  EXPECT_EQ(first.ticket, "T-4711");
  EXPECT_EQ(first.note, "Techniker \"kommt\" – Mo");
  EXPECT_EQ(first.fixed_on, day(2026, 3, 9));
  // The entry without an id gets one no other report has.
  EXPECT_EQ(book.reports[1].id, "m8");
  // A missing time stays empty and does not become 0, which would mean midnight.
  EXPECT_FALSE(book.reports[1].received_minute);

  book.reports[0].ticket = "T-4712";
  book.reports[1].fixed_on = day(2026, 3, 12);
  FaultReport added;
  // The id is drawn from the ids already in the book: with m7 and m8 taken, the new report gets
  // m9.
  added.id = new_fault_report_id(book);
  added.received_day = day(2026, 4, 1);
  added.received_minute = 8 * 60 + 5;
  book.reports.push_back(added);
  // A fee without a value is left out of the file altogether; it is not written as null or 0.
  book.monthly_fee_cents.reset();
  save_fault_reports(path, book);

  const std::string text = read_file_bytes(path);
  // These pieces only survive if unknown values are kept as text. Going through a double would
  // lose 1e400, which is out of range, shorten the digits of "precise" and turn 42.50 into 42.5.
  for (std::string_view kept : {R"("app_hint": {"precise": 0.10000000000000000555, "deep": [[[[1e400]]]]})",
                                R"("channel": {"kind": "Hotline", "minutes": 42.50})",
                                R"("a text where a report should be")",
                                R"({"received_date": "2026-02-30", "ticket": "kein Tag"})", R"("later": null)"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  EXPECT_EQ(text.find("monthly_fee_cents"), std::string::npos) << text;
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"stoerungsmeldungen.json"});  // no temporary file left

  const FaultReportLoad again = load_fault_reports(path);
  ASSERT_EQ(again.book.reports.size(), 3u);
  EXPECT_EQ(again.book.reports[0].ticket, "T-4712");
  EXPECT_EQ(again.book.reports[0].note, first.note);
  EXPECT_EQ(again.book.reports[1].id, "m8");
  EXPECT_EQ(again.book.reports[1].fixed_on, day(2026, 3, 12));
  EXPECT_EQ(again.book.reports[2].id, "m9");
  EXPECT_EQ(again.book.reports[2].received_minute, 8 * 60 + 5);
  EXPECT_FALSE(again.book.monthly_fee_cents);
  // Entries that are no reports are held in other_entries, apart from the reports; equality after
  // the reload shows that saving wrote them back.
  EXPECT_EQ(again.book.other_entries, load.book.other_entries);
  // Saving what was read changes nothing.
  save_fault_reports(path, again.book);
  // The comparison is with the output of the first save, so it pins that the store's own layout is
  // stable, not that the layout of the original input is kept.
  EXPECT_EQ(read_file_bytes(path), text);
}

// A member nested a hundred thousand levels deep, inside a report and
// beside it: read without running out of stack, written back unchanged.
TEST(FaultReportStore, DeeplyNestedMembersAreKept) {
  testing::TempDir dir;
  const fs::path path = dir / "stoerungsmeldungen.json";
  // A parser or writer that calls itself once per level would need 100000 nested calls here. The
  // number at the centre is beyond the range of a double, so it too must be carried as text.
  const std::string deep = std::string(100000, '[') + "1e999" + std::string(100000, ']');
  const std::string text = "{\"reports\": [{\"id\": \"m1\", \"received_date\": \"2026-03-02\", \"deep\": " + deep +
                           "}], \"deep\": " + deep + "}";
  write(path, text);
  FaultReportLoad load = load_fault_reports(path);
  EXPECT_EQ(load.message, "");
  ASSERT_EQ(load.book.reports.size(), 1u);
  // The report in the file has no ticket, so this edit makes the save add a known member next to
  // the unknown one.
  load.book.reports[0].ticket = "neu";
  save_fault_reports(path, load.book);
  const std::string saved = read_file_bytes(path);
  // Both kept, the known members this file lacked written after them.
  // (line ends as the system writes them)
  const std::size_t in_report =
      saved.find(to_platform_newlines("      \"deep\": " + deep + ",\n      \"ticket\": \"neu\"\n    }"));
  EXPECT_NE(in_report, std::string::npos);
  // The input also lacks "format"; the save adds it behind the members that were already there.
  EXPECT_NE(saved.find(to_platform_newlines("\n  \"deep\": " + deep + ",\n  \"format\": 1\n}\n")), std::string::npos);
  EXPECT_EQ(read_fault_reports(path).reports.at(0).ticket, "neu");
}

TEST(FaultReportStore, NewFileAndMissingFile) {
  testing::TempDir dir;
  // Neither the file nor its folder "neu" exists yet. Both ways of reading treat that as an empty
  // book, without a message or an exception.
  const fs::path path = dir / "neu" / "stoerungsmeldungen.json";
  const FaultReportLoad load = load_fault_reports(path);
  EXPECT_TRUE(load.book.reports.empty());
  EXPECT_TRUE(load.message.empty());
  EXPECT_TRUE(read_fault_reports(path).reports.empty());
  FaultReportBook book;
  // Zero is a fee that has been entered, so it must appear in the file, unlike a fee without a
  // value.
  book.monthly_fee_cents = 0;
  FaultReport r;
  r.id = new_fault_report_id(book);
  r.received_day = day(2026, 12, 31);
  r.ticket = "Ä-1";
  book.reports.push_back(r);
  save_fault_reports(path, book);  // creates the folder
  // Pins the whole layout: two spaces per level, a line end after the last brace, and no members
  // for the time, note and repair date that were not set.
  EXPECT_EQ(read_file_bytes(path),
            to_platform_newlines("{\n  \"format\": 1,\n  \"monthly_fee_cents\": 0,\n  \"reports\": [\n    {\n      \"id\": \"m1\",\n"
                                 "      \"received_date\": \"2026-12-31\",\n      \"ticket\": \"Ä-1\"\n    }\n  ]\n}\n"));
  EXPECT_EQ(read_fault_reports(path).reports.at(0).ticket, "Ä-1");
}

TEST(FaultReportStore, DamagedFileIsSetAsideAndNeverOverwritten) {
  const struct {
    const char* name;
    // The first case takes 80 bytes of the text above, which ends inside the "app_hint" member, so
    // the brackets are never closed.
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"cut off", std::string(kFromLater.substr(0, 80)), "kein gültiges JSON"},
      {"not UTF-8", "{\"reports\": [], \"x\": \"\xE4\"}", "kein gültiger UTF-8-Text"},
      {"a list", "[]", "kein JSON-Objekt"},
      {"reports no list", R"({"reports": {"id": "m1"}})", "„reports“ ist keine Liste"},
      {"negative fee", R"({"monthly_fee_cents": -5, "reports": []})", "das Monatsentgelt ist keine ganze Zahl von Cent ab 0"},
      {"fee in euros", R"({"monthly_fee_cents": 39.99, "reports": []})", "das Monatsentgelt ist keine ganze Zahl von Cent ab 0"},
      {"empty file", "", "kein gültiges JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path path = dir / "stoerungsmeldungen.json";
    write(path, c.bytes);
    // Readers that only show the reports leave the file alone.
    try {
      // Reading and saving are tried before load_fault_reports, since that call moves the damaged
      // file away and would leave them nothing to refuse.
      read_fault_reports(path);
      ADD_FAILURE() << "read a damaged file";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    // Saving over it is refused.
    FaultReportBook book;
    book.monthly_fee_cents = 100;
    // The book itself is valid; it is the damaged file at the path that makes the save throw.
    EXPECT_THROW(save_fault_reports(path, book), Error);
    EXPECT_EQ(read_file_bytes(path), c.bytes);

    const FaultReportLoad load = load_fault_reports(path);
    ASSERT_TRUE(load.set_aside);
    EXPECT_TRUE(load.can_save);
    EXPECT_TRUE(load.book.reports.empty());
    EXPECT_EQ(load.set_aside->parent_path(), dir.path());
    EXPECT_TRUE(load.set_aside->filename().string().starts_with("stoerungsmeldungen.beschaedigt-"));
    EXPECT_EQ(load.set_aside->extension(), ".json");
    EXPECT_EQ(read_file_bytes(*load.set_aside), c.bytes);
    // The file is moved, not copied. That frees the path, which is why the save below succeeds
    // where the one above threw.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(load.message, "Die Datei der Störungsmeldungen " + path.string() + " ist beschädigt (" + c.reason +
                                "). Sie wurde unverändert beiseitegelegt als " + load.set_aside->string() +
                                "; die Störungsmeldungen beginnen leer.");
    // Now a new file may be written; a second damaged one gets a name of its own.
    save_fault_reports(path, book);
    write(path, c.bytes);
    const FaultReportLoad second = load_fault_reports(path);
    ASSERT_TRUE(second.set_aside);
    // Both files hold the same bytes, so the name must differ by something other than content, or
    // the first one would be replaced.
    EXPECT_NE(*second.set_aside, *load.set_aside);
    EXPECT_EQ(read_file_bytes(*load.set_aside), c.bytes);
    // Just the two files set aside: the second load has moved the file at the path away again, and
    // no temporary file remains.
    EXPECT_EQ(entries(dir.path()).size(), 2u);
  }
}

TEST(FaultReportStore, UnreadableFileIsKeptAndNotSaved) {
  testing::TempDir dir;
  const fs::path path = dir / "stoerungsmeldungen.json";
  // This path exists but cannot be read as a file at all. Such a case is not treated as damage:
  // nothing is moved, and can_save is false.
  fs::create_directory(path);  // a folder where the file should be
  const FaultReportLoad load = load_fault_reports(path);
  EXPECT_FALSE(load.can_save);
  EXPECT_FALSE(load.set_aside);
  EXPECT_TRUE(load.message.starts_with("Die Störungsmeldungen können nicht gelesen werden: ")) << load.message;
  // The save throws by itself, so the folder stays even if a caller does not look at can_save.
  EXPECT_THROW(save_fault_reports(path, load.book), Error);
  EXPECT_TRUE(fs::is_directory(path));
}

TEST(FaultReportStore, RefusesAReportFixedBeforeItWasReceived) {
  testing::TempDir dir;
  FaultReportBook book;
  FaultReport r;
  r.id = "m1";
  r.received_day = day(2026, 3, 5);
  r.fixed_on = day(2026, 3, 4);
  book.reports.push_back(r);
  // fault_report_refusal returns the text for the user, and an empty string when the report is
  // acceptable.
  EXPECT_EQ(fault_report_refusal(r), "„Behoben am“ liegt vor dem Eingang der Meldung.");
  EXPECT_THROW(save_fault_reports(dir / "s.json", book), Error);
  // The refusal comes before anything is written, so no file appears.
  EXPECT_FALSE(fs::exists(dir / "s.json"));
  // Repair on the day of receipt is allowed: 5 March against 5 March passes, 4 March does not.
  book.reports[0].fixed_on = day(2026, 3, 5);
  EXPECT_EQ(fault_report_refusal(book.reports[0]), "");
}

TEST(FaultReportStore, PathInTheProgramsDataFolder) {
  testing::TempDir dir;
  const testing::EnvVar local("LOCALAPPDATA", dir.path().string());
  EXPECT_EQ(fault_reports_path(), app_data_dir() / "stoerungsmeldungen.json");
  // Three steps up from the file lead to LOCALAPPDATA, so the store lies two folders below it.
  EXPECT_EQ(fault_reports_path().parent_path().parent_path().parent_path(), dir.path());
}

// A tiny disk of its own: the write must fail, and the old file stay whole.
TEST(FaultReportStore, AFailedWriteKeepsThePreviousFile) {
#ifndef __linux__
  GTEST_SKIP() << "needs a tmpfs of its own (Linux mount)";
#else
  testing::TempDir dir;
  // Mounting needs rights an ordinary user lacks; the test is then skipped, not failed.
  if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=200k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  // Declared after dir, so it is destroyed first and the disk is unmounted before the temporary
  // folder goes, also when the test ends early. MNT_DETACH lets the unmount succeed even while
  // something is still in use.
  struct Unmount {
    const fs::path& p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{dir.path()};
  const fs::path path = dir / "stoerungsmeldungen.json";
  FaultReportBook book;
  FaultReport r;
  r.id = "m1";
  r.received_day = day(2026, 3, 2);
  book.reports.push_back(r);
  save_fault_reports(path, book);
  const std::string before = read_file_bytes(path);
  // 400 KiB cannot fit on a 200 KiB disk, while the small first save could.
  book.reports[0].note = std::string(400 * 1024, 'x');
  EXPECT_THROW(save_fault_reports(path, book), Error);
  EXPECT_EQ(read_file_bytes(path), before);
  // The half-written temporary file must be gone as well, or it would keep the small disk full.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"stoerungsmeldungen.json"});
#endif
}

// The update check is the program's only network request: with a store
// beside its own files, nothing of the store goes out, and the store stays
// as it was.
TEST(FaultReportStore, NeverLeavesTheMachineWithTheUpdateCheck) {
  testing::bypass_proxies();
  testing::TempDir dir;
  const testing::EnvVar local("LOCALAPPDATA", dir.path().string());
  FaultReportBook book;
  // The values are chosen to be unmistakable, so a match in the request or the state file cannot
  // be chance.
  book.monthly_fee_cents = 424242;
  FaultReport r;
  r.id = "m1";
  r.received_day = day(2026, 3, 2);
  r.received_minute = 23 * 60 + 17;
  r.ticket = "TICKET-7f3a9";
  r.note = "NOTIZ-vertraulich";
  r.fixed_on = day(2026, 3, 19);
  book.reports.push_back(r);
  save_fault_reports(fault_reports_path(), book);
  const std::string stored = read_file_bytes(fault_reports_path());

  testing::LoopbackHttpServer server(testing::http_response(200, "OK", R"({"version": "1.3.0", "download_url": "d"})"));
  // Only the front of the address is exchanged for the local server; the path and the rest of the
  // request stay as the program built them. What the server records is therefore what would have
  // been sent.
  const UpdateOpener opener = [&server](const HttpRequest& request, std::chrono::milliseconds timeout) {
    HttpRequest to_loopback = request;
    to_loopback.url = server.base_url() + request.url.substr(request.url.find("/norvikan-software/"));
    return http_get(to_loopback, timeout);
  };
  check_for_update(false, std::nullopt, opener, day(2026, 12, 15), make_datetime(2026, 12, 15, 10, 20, 30));
  const auto requests = server.requests();
  // Without exactly one recorded request the searches below would prove nothing, and requests[0]
  // might not exist.
  ASSERT_EQ(requests.size(), 1u);
  // Fee and dates are searched both as stored and as shown to the user: 424242 and 4242,42,
  // 2026-03-02 and 02.03.2026.
  for (std::string_view secret : {"TICKET-7f3a9", "NOTIZ-vertraulich", "424242", "4242,42", "2026-03-02", "02.03.2026",
                                  "23:17", "2026-03-19", "stoerungsmeldungen"}) {
    EXPECT_EQ(requests[0].find(secret), std::string::npos) << secret << " in\n" << requests[0];
    EXPECT_EQ(read_file_bytes(app_data_dir() / "update-state.json").find(secret), std::string::npos) << secret;
  }
  EXPECT_EQ(read_file_bytes(fault_reports_path()), stored);
}

TEST(FaultReportText, Fee) {
  const struct {
    const char* text;
    // Whole cents in 64 bits: the highest fee, 999.999.999,99 €, is 99999999999 cents and would
    // overflow 32 bits.
    std::optional<std::int64_t> cents;
    // Empty exactly where cents has a value. A dot is accepted as in 1.234,50 but not as a decimal
    // point, so 39.99 is refused instead of being read as 3999 euros.
    const char* error;
  } cases[] = {
      {"39,99", 3999, ""},
      {"39", 3900, ""},
      {"0", 0, ""},
      {"39,9", 3990, ""},
      {" 39,99 € ", 3999, ""},
      {"39,99€", 3999, ""},
      {"1.234,50", 123450, ""},
      {"0,05", 5, ""},
      {"007", 700, ""},
      {"", std::nullopt, "Bitte ein Monatsentgelt eingeben, zum Beispiel 39,99."},
      {"-1", std::nullopt, "Das Monatsentgelt darf nicht negativ sein."},
      {"39,999", std::nullopt, "Das Monatsentgelt hat mehr als zwei Nachkommastellen; bitte auf den Cent genau eingeben."},
      {"39.99", std::nullopt, "Das Monatsentgelt ist kein Eurobetrag: bitte wie 39,99 oder 39 eingeben, mit "
                              "Dezimalkomma und höchstens zwei Nachkommastellen."},
      {"39,", std::nullopt, "Das Monatsentgelt ist kein Eurobetrag: bitte wie 39,99 oder 39 eingeben, mit "
                            "Dezimalkomma und höchstens zwei Nachkommastellen."},
      {"3 9", std::nullopt, "Das Monatsentgelt ist kein Eurobetrag: bitte wie 39,99 oder 39 eingeben, mit "
                            "Dezimalkomma und höchstens zwei Nachkommastellen."},
      {"abc", std::nullopt, "Das Monatsentgelt ist kein Eurobetrag: bitte wie 39,99 oder 39 eingeben, mit "
                            "Dezimalkomma und höchstens zwei Nachkommastellen."},
      {"1000000000", std::nullopt, "Das Monatsentgelt ist zu hoch; höchstens 999.999.999,99 €."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed<std::int64_t> parsed = parse_euro_text(c.text);
    EXPECT_EQ(parsed.value, c.cents);
    EXPECT_EQ(parsed.error, c.error);
  }
  const struct {
    std::int64_t cents;
    const char* text;
  } shown[] = {{3999, "39,99 €"}, {0, "0,00 €"}, {5, "0,05 €"}, {123456789, "1.234.567,89 €"}, {100000, "1.000,00 €"}};
  for (const auto& s : shown) {
    EXPECT_EQ(euro_text(s.cents), s.text);
    // The text offered for editing must parse back to the same amount, or opening and confirming
    // an entry would change the fee.
    EXPECT_EQ(parse_euro_text(euro_entry_text(s.cents)).value, s.cents);
  }
}

TEST(FaultReportText, DateAndTime) {
  const struct {
    const char* text;
    std::optional<Date> day;
    // Empty when no time was typed, which is allowed. The hour may have one digit, as in 0:05, but
    // the minutes need two, so 12:5 is refused.
    std::optional<int> minute;
    const char* error;
  } cases[] = {
      {"02.03.2026", day(2026, 3, 2), std::nullopt, ""},
      {"02.03.2026 23:59", day(2026, 3, 2), 23 * 60 + 59, ""},
      {"2.3.2026 0:05", day(2026, 3, 2), 5, ""},
      {"29.02.2024 12:00", day(2024, 2, 29), 720, ""},
      {"29.02.2026", std::nullopt, std::nullopt, "„29.02.2026“ ist kein Tag des Kalenders."},
      {"2026-03-02", std::nullopt, std::nullopt, "„2026-03-02“ ist kein Datum im Format TT.MM.JJJJ."},
      {"", std::nullopt, std::nullopt, "Bitte das Datum im Format TT.MM.JJJJ eingeben."},
      {"02.03.2026 24:00", std::nullopt, std::nullopt, "„24:00“ ist keine Uhrzeit im Format HH:MM (00:00 bis 23:59)."},
      {"02.03.2026 12:5", std::nullopt, std::nullopt, "„12:5“ ist keine Uhrzeit im Format HH:MM (00:00 bis 23:59)."},
      {"02.03.2026 mittags", std::nullopt, std::nullopt, "„mittags“ ist keine Uhrzeit im Format HH:MM (00:00 bis 23:59)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed<ReportInstant> parsed = parse_report_instant(c.text);
    EXPECT_EQ(parsed.error, c.error);
    // Stops the test on a mismatch, because the lines below dereference both values.
    ASSERT_EQ(parsed.value.has_value(), c.day.has_value());
    if (!parsed.value) continue;
    EXPECT_EQ(parsed.value->day, *c.day);
    EXPECT_EQ(parsed.value->minute, c.minute);
  }
  EXPECT_EQ(minute_text(5), "00:05");
  FaultReport r;
  r.received_day = day(2026, 3, 2);
  // Without a known time only the date is shown, not 00:00.
  EXPECT_EQ(received_text(r), "02.03.2026");
  r.received_minute = 23 * 60 + 59;
  EXPECT_EQ(received_text(r), "02.03.2026 23:59");
}

}  // namespace
}  // namespace linkwacht
