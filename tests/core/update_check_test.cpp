/*
 * Exercises the update check from its smallest parts up to whole runs: version and date texts, the
 * request address, the state file, and then complete checks. A run loads the stored state, asks
 * the manifest address when the day's attempt is still due, merges the answer into the state,
 * writes it back and derives the status from it. Day and time are passed in, so day counts and
 * file contents can be compared exactly. Whole runs get their answers from a recording fake opener
 * or from a loopback server behind the real HTTP client, and each test works in its own temporary
 * folder.
 */
#include "core/update_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <nlohmann/json.hpp>

#include "core/app_info.h"
#include "core/identity.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "loopback_http_server.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using namespace std::chrono;
using testing::LoopbackHttpServer;
using testing::TempDir;
using testing::http_response;
using testing::read_bytes;
using testing::write_bytes;

// The expected file contents spell this day out as "2026-12-15", and the fixed dates in the stored
// states are counted from it, so changing it means changing those literals too.
constexpr Date TODAY{year{2026}, month{12}, day{15}};
// Lies on the same day as TODAY and shows up in the state file as last_success,
// "2026-12-15T10:20:30". A failed run must leave an older last_success as it is.
const DateTime NOW = make_datetime(2026, 12, 15, 10, 20, 30);

// Counts on sys_days, so month ends come out right: days_before(40) is "2026-11-05". A negative
// count gives a day in the future, which the case with the clock set back needs.
std::string days_before(int days) { return _iso_date(Date{sys_days{TODAY} - std::chrono::days{days}}); }

// Each part keeps its digits and drops everything else, so "3-beta4" becomes "34"; a part without
// digits becomes "0" and leading zeros go, "007" giving "7". Parts stay text rather than integers,
// which is why a part of 30 digits comes through whole.
TEST(VersionTuple, DigitsOfEachDottedPart) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"1.2.2", {"1", "2", "2"}},
      {"1.10", {"1", "10"}},
      {" 1.3.0\n", {"1", "3", "0"}},
      {"v1.2", {"1", "2"}},
      {"1.3-beta4", {"1", "34"}},
      {"1..2", {"1", "0", "2"}},
      {"007.x", {"7", "0"}},
      {"", {"0"}},
      {"123456789012345678901234567890", {"123456789012345678901234567890"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(_version_tuple(text), expected) << text;
}

// Parts compare by numeric value, so 10 beats 9, and when all shared parts are equal the longer
// version is greater. The empty text reads as {"0"} and 0.1 as {"0", "1"}: the first parts tie and
// the shorter one is less. The 20-digit pair differs by one beyond the range of 64 bits.
TEST(VersionTuple, OrdersVersions) {
  struct Case {
    const char* left;
    const char* right;
    std::strong_ordering expected;
  };
  const Case cases[] = {
      {"1.10", "1.9", std::strong_ordering::greater},
      {"1.2.2.0", "1.2.2", std::strong_ordering::greater},
      {"1.2.2", "1.2.2", std::strong_ordering::equal},
      {"v1.2.2", "1.2.2", std::strong_ordering::equal},
      {"1.2.02", "1.2.2", std::strong_ordering::equal},
      {"1.2.1", "1.2.2", std::strong_ordering::less},
      {"2", "1.99.99", std::strong_ordering::greater},
      {"", "0.1", std::strong_ordering::less},
      {"1.99999999999999999999", "1.99999999999999999998", std::strong_ordering::greater},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(_compare_versions(c.left, c.right) == c.expected) << c.left << " vs " << c.right;
}

// The reader takes only four, two and two digits with hyphens, without surrounding space or a
// time, and the day must exist: 29 February passes for 2024 but not for 2025. Year 0 is refused.
// The writer pads, so year 987 becomes "0987".
TEST(IsoDate, WritesAndReadsOnlyTheCalendarForm) {
  EXPECT_EQ(_iso_date(TODAY), "2026-12-15");
  EXPECT_EQ(_iso_date(Date{year{987}, month{1}, day{2}}), "0987-01-02");
  EXPECT_EQ(_parse_iso_date("2026-12-15"), TODAY);
  EXPECT_EQ(_parse_iso_date("2024-02-29"), (Date{year{2024}, month{2}, day{29}}));
  for (const char* bad : {"2026-02-30", "2025-02-29", "2026-13-01", "2026-1-01", "20261215",
                          "2026-12-15T00:00:00", " 2026-12-15", "0000-01-01", "gestern", ""})
    EXPECT_EQ(_parse_iso_date(bad), std::nullopt) << bad;
}

TEST(RequestUrl, AddsTheIdToTheQueryInFormEncoding) {
  const std::string id = "3f2b8c1e-9d4a-4b7e-8a1c-5e6f7a8b9c0d";
  EXPECT_EQ(_request_url(UPDATE_URL, id), std::string(UPDATE_URL) + "?installation_id=" + id);
  // A parameter without an equals sign counts as one with an empty value and is written back as
  // "c=".
  EXPECT_EQ(_request_url("https://h.example/v.json?a=1&b=&c", id),
            "https://h.example/v.json?a=1&b=&c=&installation_id=" + id);
  // The query is decoded and encoded anew, not just extended. "a+b%20c" decodes to "a b c" and
  // returns as "a+b+c", the hex digits of %c3%a4 become upper case, the empty pair between the two
  // ampersands disappears, and the percent sign of the invalid "%zz" is itself escaped to "%25zz".
  // The fragment stays behind the added parameter.
  EXPECT_EQ(_request_url("https://h.example/v.json?x=a+b%20c&y=%c3%a4%2F&&z=%zz#top", "a b&c"),
            "https://h.example/v.json?x=a+b+c&y=%C3%A4%2F&z=%25zz&installation_id=a+b%26c#top");
}

// Builds a state straight from text, so the status cases need neither a file nor _load_state.
UpdateState state_of(std::string_view json) { return UpdateState::parse(json); }

// The days left are 90 minus the days since detected_at, held between 0 and 90: 89 days leave 1,
// 90 and 400 days leave 0 and block, and a date 30 days ahead leaves 90. A missing or unreadable
// date counts as today.
TEST(StatusFromState, CountsDownFromTheDayTheNewerVersionBecameKnown) {
  struct Case {
    const char* name;
    UpdateState state;
    std::string expected_state;
    std::optional<int> days;
    std::optional<std::string> detected;
  };
  // Varies only detected_at; 1.3.0 is newer than the running 1.2.2, so the countdown applies in
  // every state built here.
  const auto newer_since = [](const std::string& detected) {
    return state_of(R"({"latest_version": "1.3.0", "download_url": "https://dl.example/x",
                        "detected_at": ")" + detected + "\"}");
  };
  const Case cases[] = {
      {"empty state", UpdateState::object(), "current", std::nullopt, std::nullopt},
      {"same version", state_of(R"({"latest_version": "1.2.2", "detected_at": "2026-01-01"})"),
       "current", std::nullopt, std::nullopt},
      {"older version", state_of(R"({"latest_version": "1.1.9"})"), "current", std::nullopt,
       std::nullopt},
      {"white space only", state_of(R"({"latest_version": "  "})"), "current", std::nullopt,
       std::nullopt},
      {"detected today", newer_since(days_before(0)), "update_available", 90, days_before(0)},
      {"89 days ago", newer_since(days_before(89)), "update_available", 1, days_before(89)},
      {"90 days ago", newer_since(days_before(90)), "blocked", 0, days_before(90)},
      {"400 days ago", newer_since(days_before(400)), "blocked", 0, days_before(400)},
      {"clock set back", newer_since(days_before(-30)), "update_available", 90, days_before(-30)},
      {"not a date", newer_since("kaputt"), "update_available", 90, days_before(0)},
      {"impossible date", newer_since("2026-02-30"), "update_available", 90, days_before(0)},
      {"date missing", state_of(R"({"latest_version": "1.3.0"})"), "update_available", 90,
       days_before(0)},
      {"four-part version", state_of(R"({"latest_version": "1.2.2.0", "detected_at": ")" +
                                     days_before(10) + "\"}"),
       "update_available", 80, days_before(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UpdateStatus status = _status_from_state(c.state, TODAY);
    EXPECT_EQ(update_status_code(status.state), c.expected_state);
    EXPECT_EQ(status.blocked(), c.expected_state == "blocked");
    EXPECT_EQ(status.current_version, "1.2.2");
    EXPECT_EQ(status.days_remaining, c.days);
    // Compares the date the status settled on, not the stored text. For "kaputt" that is today,
    // while a future date is passed on unchanged although its countdown is held at 90.
    EXPECT_EQ(status.detected_at ? std::optional(_iso_date(*status.detected_at)) : std::nullopt,
              c.detected);
  }
}

TEST(StatusFromState, Messages) {
  // The spaces around version and address are deliberate: both must be trimmed before they reach
  // the message and the status fields.
  const auto since = [](int days) {
    return state_of(R"({"latest_version": " 1.3.0 ", "download_url": " https://dl.example/x ",
                        "detected_at": ")" + days_before(days) + "\"}");
  };
  // 89 days leave exactly one, the only count that takes the singular "verbleibt 1 Tag"; the state
  // one day younger leaves 2 and takes the plural.
  const UpdateStatus one_day = _status_from_state(since(89), TODAY);
  EXPECT_EQ(one_day.message,
            "Version 1.3.0 ist verfügbar. Bis zur notwendigen Aktualisierung verbleibt 1 Tag.");
  EXPECT_EQ(_status_from_state(since(88), TODAY).message,
            "Version 1.3.0 ist verfügbar. Bis zur notwendigen Aktualisierung verbleiben 2 Tage.");
  EXPECT_EQ(one_day.latest_version, "1.3.0");
  EXPECT_EQ(one_day.download_url, "https://dl.example/x");

  const UpdateStatus blocked = _status_from_state(since(90), TODAY);
  EXPECT_EQ(blocked.message,
            "Diese Version ist seit mindestens 90 Tagen als veraltet bekannt und muss "
            "aktualisiert werden.");
  EXPECT_EQ(blocked.download_url, "https://dl.example/x");

  // An empty address becomes no address at all, so a caller can test the optional. The block does
  // not depend on there being one.
  const UpdateStatus without_address =
      _status_from_state(state_of(R"({"latest_version": "2.0", "download_url": "",
                                      "detected_at": "2020-01-01"})"),
                         TODAY);
  EXPECT_TRUE(without_address.blocked());
  EXPECT_EQ(without_address.download_url, std::nullopt);

  // A version that is not newer is still reported together with its address; only the countdown is
  // left out.
  const UpdateStatus current =
      _status_from_state(state_of(R"({"latest_version": "1.0", "download_url": "u"})"), TODAY);
  EXPECT_EQ(current.message, "Die installierte Version ist aktuell.");
  EXPECT_EQ(current.latest_version, "1.0");
  EXPECT_EQ(current.download_url, "u");
}

// A missing file, a folder at that path, broken JSON, JSON that is no object and a leading byte
// order mark all give an empty object. Invalid UTF-8 is the exception and throws, which lets a run
// stop before it replaces the file.
TEST(LoadState, UnusableContentCountsAsEmpty) {
  TempDir dir;
  const auto path = dir / "update-state.json";
  EXPECT_EQ(_load_state(path), UpdateState::object());  // missing
  for (const char* content : {"", "nicht json", "[1, 2]", "\"text\"", "{\"a\": 1",
                              "\xEF\xBB\xBF{\"latest_version\": \"1.3.0\"}"}) {
    write_bytes(path, content);
    EXPECT_EQ(_load_state(path), UpdateState::object()) << content;
  }
  std::filesystem::create_directories(dir / "folder.json");
  EXPECT_EQ(_load_state(dir / "folder.json"), UpdateState::object());

  // Nesting of any depth is valid JSON and is kept, brackets inside strings
  // included (issue 30: a state nested 100,000 deep used to count as empty).
  const auto nested = [](int depth) {
    return "{\"x\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  write_bytes(path, nested(100000));
  EXPECT_EQ(_load_state(path).size(), 1u);
  // The string holds 5000 opening brackets and an escaped quote. A reader that counted those
  // brackets, or ended the string at the escaped quote, would misjudge where "x" begins and not
  // arrive at two members.
  write_bytes(path, "{\"s\": \"" + std::string(5000, '[') + "\\\"\", \"x\": " + nested(50) + "}");
  EXPECT_EQ(_load_state(path).size(), 2u);

  // Members keep the order of the file, "b" before "a", instead of being sorted. Windows line
  // breaks between them are accepted, and the umlaut is written as UTF-8 rather than as an escape.
  write_bytes(path, "{\"b\": 1,\r\n \"a\": \"ä\"}");
  EXPECT_EQ(_load_state(path).dump(), "{\"b\":1,\"a\":\"ä\"}");

  // Apart from the one byte this is a well-formed object, so the error comes from the encoding
  // alone and must not be mistaken for unusable JSON.
  write_bytes(path, "{\"latest_version\": \"1.3\xFF\"}");
  try {
    _load_state(path);
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::unicode_decode);
  }
}

// Issue 30 (found by bench_readers): each member was looked up among all
// members before it, so a state with many members took quadratic time (4 MB
// 21 s). Eight times the members may cost about eight times the time, never
// the 64 times of a quadratic reader (best of three each, same run).
// Many members once cost quadratic time (bench/readers.cpp measures the
// growth); what the reader must keep while being fast is checked here.
TEST(LoadState, ManyMembersAreAllReadAndARepeatedKeyKeepsItsPlace) {
  // The key latest_version stands at both ends with different values, and each inner object
  // repeats "a". The member count is therefore count + 1, which gives 40001 for the large text.
  const auto text_of = [](int count) {
    std::string json = "{\"latest_version\": \"1.0\"";
    for (int i = 0; i < count; ++i) json += ", \"k" + std::to_string(i) + "\": [1.50, {\"a\": 1, \"a\": 2}]";
    return json + ", \"latest_version\": \"9.0\"}";
  };
  const std::string small = text_of(5000), large = text_of(40000);
  const UpdateState state = *_parse_state_text(small);
  // The later value 9.0 wins but takes the place of the first occurrence, so a repeated key does
  // not move to the end. The same holds inside nested objects, where "a" ends up as 2.
  EXPECT_EQ(state.begin().key(), "latest_version");
  EXPECT_EQ(state.begin().value(), "9.0");
  EXPECT_EQ(state["k7"][1].dump(), "{\"a\":2}");
  // 1.50 keeps its trailing zero on the way through, which a plain double would lose.
  EXPECT_EQ(_state_text(*_parse_state_text("{\"a\": 1.50}")), "{\n  \"a\": 1.50\n}\n");
  const std::optional<UpdateState> many = _parse_state_text(large);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->size(), 40001u);
  EXPECT_EQ((*many)["k39999"][1].dump(), "{\"a\":2}");
}

// Saving creates the missing folders "a" and "b", indents by two spaces and appends a new key
// after the existing ones. Quotes and line breaks inside strings are escaped while umlauts stay
// UTF-8. The expected text goes through to_platform_newlines because real line breaks in the file
// follow the platform; the escaped one in "note" is not affected.
TEST(SaveState, IndentedOrderedUtf8WithFinalLineBreak) {
  TempDir dir;
  const auto path = dir / "a" / "b" / "update-state.json";
  UpdateState state = state_of(R"({"zeta": [1, {"x": null}], "note": "Grüße \"du\"\n"})");
  state["last_checked"] = "2026-12-15";
  _save_state(path, state);
  EXPECT_EQ(read_bytes(path),
            to_platform_newlines("{\n"
            "  \"zeta\": [\n"
            "    1,\n"
            "    {\n"
            "      \"x\": null\n"
            "    }\n"
            "  ],\n"
            "  \"note\": \"Grüße \\\"du\\\"\\n\",\n"
            "  \"last_checked\": \"2026-12-15\"\n"
            "}\n"));
  _save_state(path, UpdateState::object());
  EXPECT_EQ(read_bytes(path), to_platform_newlines("{}\n"));

  // A plain file stands where the parent folder would have to be, so the folder cannot be created
  // and saving must throw instead of returning quietly.
  write_bytes(dir / "file", "x");
  EXPECT_THROW(_save_state(dir / "file" / "update-state.json", state), Error);
}

// Issue 13: a number outside the range of a double made the whole state
// unusable (every key dropped, detected_at included), and an integer beyond 64
// bits came back as 1e+22. Every number keeps its own text now.
TEST(LoadState, NumbersKeepTheirOwnText) {
  TempDir dir;
  const auto path = dir / "update-state.json";
  // Mixes numbers a double cannot hold with ones whose spelling it would lose, such as 1.50, -0
  // and 1E5. The last string looks like such a number but must stay quoted.
  const std::string content =
      "{\"big\": 1e400, \"huge\": 10000000000000000000000, \"tiny\": -1e-400,\n"
      " \"latest_version\": \"1.3.0\", \"detected_at\": \"2026-10-01\",\n"
      " \"x\": [1.50, -0, 1E5, 2.5, 0, -7, 18446744073709551615, 18446744073709551616],\n"
      " \"s\": \"1e400 bleibt Text\"}";
  write_bytes(path, content);
  const UpdateState state = _load_state(path);
  ASSERT_EQ(state.size(), 7u);
  EXPECT_EQ(state["detected_at"], "2026-10-01");
  EXPECT_EQ(_raw_number_text(state["big"]), "1e400");
  EXPECT_EQ(_raw_number_text(state["huge"]), "10000000000000000000000");
  EXPECT_EQ(state["x"][3], 2.5);  // an ordinary number stays a number
  // This is the largest unsigned 64-bit value and still compares as a number. The element after it
  // is one greater and survives only through its text.
  EXPECT_EQ(state["x"][6], 18446744073709551615u);
  // Writing must give every number back as it was spelled, and loading the result must give an
  // equal state. Otherwise each start could change the file a little more.
  _save_state(path, state);
  EXPECT_EQ(read_bytes(path),
            to_platform_newlines("{\n"
            "  \"big\": 1e400,\n"
            "  \"huge\": 10000000000000000000000,\n"
            "  \"tiny\": -1e-400,\n"
            "  \"latest_version\": \"1.3.0\",\n"
            "  \"detected_at\": \"2026-10-01\",\n"
            "  \"x\": [\n"
            "    1.50,\n"
            "    -0,\n"
            "    1E5,\n"
            "    2.5,\n"
            "    0,\n"
            "    -7,\n"
            "    18446744073709551615,\n"
            "    18446744073709551616\n"
            "  ],\n"
            "  \"s\": \"1e400 bleibt Text\"\n"
            "}\n"));
  EXPECT_EQ(_load_state(path), state);

  // Text that only looks like a number is still not JSON.
  for (const char* bad : {"{\"a\": 01}", "{\"a\": 1.}", "{\"a\": -}", "{\"a\": .5}",
                          "{\"a\": 1e}", "{\"a\": +1}", "{\"a\": NaN}", "{\"a\": 1-2}",
                          "{\"a\": Infinity}", "{\"a\": 1 2}", "{\"a\": 0x10}"}) {
    // A single malformed number makes the whole state count as empty; the other members are not
    // rescued around it.
    write_bytes(path, bad);
    EXPECT_EQ(_load_state(path), UpdateState::object()) << bad;
  }
}

// Answers every request with a fixed body, or fails, and records the requests.
struct FakeServer {
  std::string body;
  // Takes precedence over body. A test resets it to let the same server recover between two runs.
  std::optional<Error> failure;
  std::vector<HttpRequest> requests;
  std::vector<milliseconds> timeouts;

  // The returned function holds a pointer to this object, so the server has to outlive it and must
  // not be moved while it is in use.
  UpdateOpener opener() {
    return [this](const HttpRequest& request, milliseconds timeout) {
      // Recorded before the failure is thrown, so a failed attempt counts as a request too and
      // tests can tell it from no request at all.
      requests.push_back(request);
      timeouts.push_back(timeout);
      if (failure) throw *failure;
      return body;
    };
  }
};

// One data folder with one server. Calling run several times on the same object plays successive
// starts of the program, since the state file and the recorded requests carry over.
struct Check {
  TempDir dir;
  FakeServer server;

  std::filesystem::path state_path() const { return dir / "update-state.json"; }
  void store(std::string_view json) { write_bytes(state_path(), json); }
  // Parses the bytes directly and not through _load_state, which would turn unusable content into
  // an empty object.
  UpdateState stored() const { return UpdateState::parse(read_bytes(state_path())); }
  // NOW is passed whatever day is given, so a run for another day still hands over the time stamp
  // of 2026-12-15.
  UpdateStatus run(bool skip_network = false, Date today = TODAY) {
    return check_for_update(skip_network, dir.path(), server.opener(), today, NOW);
  }
};

TEST(CheckForUpdate, FirstRequestOfTheDayRecordsANewerVersion) {
  Check check;
  // The spaces around the version must be gone in the file and in the status, and "notes" must not
  // reach the state file.
  check.server.body = R"({"version": " 1.3.0 ", "download_url": "https://dl.example/1.3.0",
                          "notes": ["ignored"]})";
  const UpdateStatus status = check.run();

  ASSERT_EQ(check.server.requests.size(), 1u);
  // A UUID in text form has 36 characters; the cut leaves out whatever follows it in the file. The
  // same text must then appear in the request, which ties the stored ID to the one that was sent.
  const std::string id = read_bytes(check.dir / "installation-id.txt").substr(0, 36);
  EXPECT_EQ(_valid_uuid(id), id);
  const HttpRequest& request = check.server.requests[0];
  EXPECT_EQ(request.url, std::string(UPDATE_URL) + "?installation_id=" + id);
  EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{
                                 {"User-Agent", "LinkwachtRidezivaza/1.2.2"}}));
  EXPECT_EQ(check.server.timeouts[0], milliseconds(4000));

  EXPECT_EQ(read_bytes(check.state_path()),
            to_platform_newlines("{\n"
            "  \"latest_version\": \"1.3.0\",\n"
            "  \"download_url\": \"https://dl.example/1.3.0\",\n"
            "  \"detected_at\": \"2026-12-15\",\n"
            "  \"last_checked\": \"2026-12-15\",\n"
            "  \"last_success\": \"2026-12-15T10:20:30\"\n"
            "}\n"));
  EXPECT_EQ(status.state, UpdateStatusKind::update_available);
  EXPECT_EQ(status.days_remaining, 90);
  EXPECT_EQ(status.latest_version, "1.3.0");
  EXPECT_EQ(status.download_url, "https://dl.example/1.3.0");
  EXPECT_EQ(status.detected_at, TODAY);

  // A second start the same day asks nothing and changes nothing.
  const std::string before = read_bytes(check.state_path());
  const UpdateStatus again = check.run();
  EXPECT_EQ(check.server.requests.size(), 1u);
  EXPECT_EQ(read_bytes(check.state_path()), before);
  EXPECT_EQ(again.days_remaining, 90);
}

// A newer version that differs from the stored one starts the period today, the same one keeps its
// date, and one that is not newer removes the date. The address is taken from each manifest that
// names a version, even when that leaves it empty. Numbers in the manifest become text, 1.3 giving
// "1.3" and 7 giving "7".
TEST(CheckForUpdate, ManifestAnswersUpdateTheStoredVersionAndPeriod) {
  struct Case {
    const char* name;
    std::string stored;  // state file content
    std::string manifest;
    UpdateState expected;  // state file afterwards, without last_checked/last_success
    std::string expected_state;
    std::optional<int> days;
  };
  // This is 2026-11-05, so a period that is kept has 50 days left and one that restarts has 90.
  const std::string since40 = days_before(40);
  const Case cases[] = {
      {"different newer version restarts the period",
       R"({"latest_version": "1.3.0", "download_url": "u0", "detected_at": ")" + since40 + "\"}",
       R"({"version": "1.3.1", "download_url": "u1"})",
       {{"latest_version", "1.3.1"}, {"download_url", "u1"}, {"detected_at", "2026-12-15"}},
       "update_available", 90},
      {"same newer version keeps the period",
       R"({"latest_version": "1.3.0", "download_url": "u0", "detected_at": ")" + since40 + "\"}",
       R"({"version": "1.3.0", "download_url": "u2"})",
       {{"latest_version", "1.3.0"}, {"download_url", "u2"}, {"detected_at", since40}},
       "update_available", 50},
      {"running version clears the period",
       R"({"latest_version": "1.3.0", "detected_at": ")" + since40 + "\"}",
       R"({"version": "1.2.2", "download_url": "u"})",
       {{"latest_version", "1.2.2"}, {"download_url", "u"}},
       "current", std::nullopt},
      {"older version clears the period",
       R"({"detected_at": ")" + since40 + "\"}",
       R"({"version": "1.0"})",
       {{"latest_version", "1.0"}, {"download_url", ""}},
       "current", std::nullopt},
      {"1.2.2.0 counts as newer", "{}", R"({"version": "1.2.2.0"})",
       {{"latest_version", "1.2.2.0"}, {"download_url", ""}, {"detected_at", "2026-12-15"}},
       "update_available", 90},
      {"version as a number", "{}", R"({"version": 1.3, "download_url": 7})",
       {{"latest_version", "1.3"}, {"download_url", "7"}, {"detected_at", "2026-12-15"}},
       "update_available", 90},
      {"missing date is set by the same version",
       R"({"latest_version": "1.3.0", "download_url": "u"})", R"({"version": "1.3.0"})",
       {{"latest_version", "1.3.0"}, {"download_url", ""}, {"detected_at", "2026-12-15"}},
       "update_available", 90},
      {"non-date text is kept for the same version",
       R"({"latest_version": "1.3.0", "detected_at": "irgendwann"})", R"({"version": "1.3.0"})",
       {{"latest_version", "1.3.0"}, {"detected_at", "irgendwann"}, {"download_url", ""}},
       "update_available", 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Check check;
    check.store(c.stored);
    check.server.body = c.manifest;
    const UpdateStatus status = check.run();
    UpdateState stored = check.stored();
    // Both stamps are the same after every successful run. They are checked once here and then
    // removed, so that the table can list only what differs between the cases.
    EXPECT_EQ(stored["last_checked"], "2026-12-15");
    EXPECT_EQ(stored["last_success"], "2026-12-15T10:20:30");
    stored.erase("last_checked");
    stored.erase("last_success");
    EXPECT_EQ(stored, c.expected);
    EXPECT_EQ(update_status_code(status.state), c.expected_state);
    EXPECT_EQ(status.days_remaining, c.days);
  }
}

// A missing, empty, blank, null, zero or false version all count as no version. The stored
// version, address and date then stay, and even the address "neu" is not taken over. The request
// still succeeded, so last_checked and last_success are set and last_error is removed.
TEST(CheckForUpdate, ManifestWithoutVersionOnlyMarksTheSuccess) {
  for (const char* manifest : {R"({"download_url": "neu"})", R"({"version": ""})",
                               R"({"version": null})", R"({"version": 0})",
                               R"({"version": "   "})", R"({"version": false})"}) {
    SCOPED_TRACE(manifest);
    Check check;
    // The unknown member must come back unchanged and in its place, so data the check does not
    // understand survives a rewrite.
    check.store(R"({"unknown": {"nested": true}, "latest_version": "1.3.0", "download_url": "alt",
                    "detected_at": "2026-11-01", "last_checked": "2026-12-14",
                    "last_error": "URLError"})");
    check.server.body = manifest;
    const UpdateStatus status = check.run();
    EXPECT_EQ(read_bytes(check.state_path()),
              to_platform_newlines("{\n"
              "  \"unknown\": {\n"
              "    \"nested\": true\n"
              "  },\n"
              "  \"latest_version\": \"1.3.0\",\n"
              "  \"download_url\": \"alt\",\n"
              "  \"detected_at\": \"2026-11-01\",\n"
              "  \"last_checked\": \"2026-12-15\",\n"
              "  \"last_success\": \"2026-12-15T10:20:30\"\n"
              "}\n"));
    // From 2026-11-01 to 2026-12-15 is 44 days, which leaves 46.
    EXPECT_EQ(status.days_remaining, 90 - 44);
  }
}

// A failure sets last_checked and puts its kind into last_error, while version, address, date and
// last_success stay. With the detection 95 days back the status is blocked, so being offline does
// not lift an expired period.
TEST(CheckForUpdate, FailuresAreRecordedAndTheStoredStateStillCounts) {
  struct Case {
    const char* name;
    std::optional<Error> failure;
    std::string body;
    std::string kind;
  };
  // The first three cases fail inside the opener; the others deliver a body that is refused
  // afterwards. The encoding is checked before the JSON, and JSON that is no object is a
  // ValueError. The deeply nested array ends in that same kind, so its depth makes no difference.
  const Case cases[] = {
      {"no network", Error(ErrorKind::url_error, "keine Verbindung"), "", "URLError"},
      {"time-out", Error(ErrorKind::timeout, "Zeitüberschreitung"), "", "TimeoutError"},
      {"http status", Error(ErrorKind::http_error, "404"), "", "HTTPError"},
      {"invalid utf-8", std::nullopt, "{\"version\": \"1.4\xFF\"}", "UnicodeDecodeError"},
      {"not json", std::nullopt, "<html>", "JSONDecodeError"},
      {"byte order mark", std::nullopt, "\xEF\xBB\xBF{\"version\": \"1.4\"}", "JSONDecodeError"},
      {"not an object", std::nullopt, "[\"1.4\"]", "ValueError"},
      {"deeply nested", std::nullopt, std::string(100000, '[') + std::string(100000, ']'),
       "ValueError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Check check;
    check.store(R"({"latest_version": "1.3.0", "download_url": "u", "detected_at": ")" +
                days_before(95) + R"(", "last_success": "2026-09-01T08:00:00"})");
    check.server.failure = c.failure;
    check.server.body = c.body;
    const UpdateStatus status = check.run();
    // A failure is not followed by a second try within the same run.
    EXPECT_EQ(check.server.requests.size(), 1u);
    const UpdateState expected = {{"latest_version", "1.3.0"},
                                  {"download_url", "u"},
                                  {"detected_at", days_before(95)},
                                  {"last_success", "2026-09-01T08:00:00"},
                                  {"last_checked", "2026-12-15"},
                                  {"last_error", c.kind}};
    EXPECT_EQ(check.stored(), expected);
    EXPECT_TRUE(status.blocked());
    EXPECT_EQ(status.download_url, "u");
  }
}

TEST(CheckForUpdate, FailedAttemptCountsForTheDay) {
  Check check;
  check.server.failure = Error(ErrorKind::url_error, "keine Verbindung");
  // The first run stores last_checked along with the failure, so the second finds the day used up
  // and sends nothing, although the server would still fail.
  EXPECT_EQ(check.run().state, UpdateStatusKind::current);
  EXPECT_EQ(check.run().state, UpdateStatusKind::current);
  EXPECT_EQ(check.server.requests.size(), 1u);
  check.server.failure.reset();
  check.server.body = R"({"version": "1.3.0"})";
  const Date tomorrow{sys_days{TODAY} + std::chrono::days{1}};
  // The new version becomes known on 2026-12-16, the day of this run, so the full 90 days remain.
  // The successful answer also removes the error left by the day before.
  EXPECT_EQ(check.run(false, tomorrow).days_remaining, 90);
  EXPECT_EQ(check.server.requests.size(), 2u);
  EXPECT_FALSE(check.stored().contains("last_error"));
}

TEST(CheckForUpdate, SkippingTheNetworkStillExpiresFromTheStoredState) {
  Check check;
  // An attempt would be due, as last_checked lies months back, so only skip_network keeps the
  // request from being sent. The text is on one line and has no final line break, so any rewrite
  // by the check would show in the byte comparison.
  const std::string content = R"({"latest_version": "1.3.0", "detected_at": ")" +
                              days_before(100) + R"(", "last_checked": "2026-01-01"})";
  check.store(content);
  const UpdateStatus status = check.run(/*skip_network=*/true);
  EXPECT_TRUE(status.blocked());
  EXPECT_EQ(status.days_remaining, 0);
  EXPECT_TRUE(check.server.requests.empty());
  EXPECT_EQ(read_bytes(check.state_path()), content);
  EXPECT_FALSE(std::filesystem::exists(check.dir / "installation-id.txt"));

  // Nothing stored, nothing sent, nothing written.
  Check empty;
  EXPECT_EQ(empty.run(true).state, UpdateStatusKind::current);
  EXPECT_TRUE(std::filesystem::is_empty(empty.dir.path()));
}

TEST(CheckForUpdate, UnusableStateFileContentIsReplaced) {
  for (const std::string& content :
       {std::string("kaputt"), std::string("[]"),
        std::string("\xEF\xBB\xBF{\"latest_version\": \"9.0\"}")}) {
    SCOPED_TRACE(content.substr(0, 40));
    Check check;
    check.store(content);
    check.server.body = R"({"version": "1.2.2"})";
    EXPECT_EQ(check.run().state, UpdateStatusKind::current);
    EXPECT_EQ(check.server.requests.size(), 1u);
    const std::string written = read_bytes(check.state_path());
    // The file has to begin with the brace, so the byte order mark is gone as well, and the
    // version is the one from the manifest, not the 9.0 of the refused content.
    EXPECT_TRUE(written.starts_with(to_platform_newlines("{\n  \"latest_version\": \"1.2.2\","))) << written;
  }
}

// Issue 30: valid JSON nested 100,000 deep beside the known keys used to count
// as empty, so the countdown started again and the file was replaced.
TEST(CheckForUpdate, DeeplyNestedStateKeepsItsCountdownAndIsWrittenBackWhole) {
  for (const int depth : {100000, 1000000}) {
    SCOPED_TRACE(depth);
    Check check;
    // The 1.50 at the innermost level shows that number texts are kept at any depth, not only near
    // the top.
    const std::string deep = std::string(depth, '[') + "{\"k\": [1.50]}" + std::string(depth, ']');
    // The deep member sits between known keys, so the reader has to find its end to reach
    // last_checked. That is yesterday, which makes a request due and forces the file to be
    // written.
    check.store("{\"latest_version\": \"1.3.0\", \"detected_at\": \"" + days_before(40) +
                "\", \"x\": " + deep + ", \"last_checked\": \"" + days_before(1) + "\"}");
    check.server.body = R"({"version": "1.3.0"})";
    const UpdateStatus status = check.run();
    EXPECT_EQ(check.server.requests.size(), 1u);
    EXPECT_EQ(status.state, UpdateStatusKind::update_available);
    EXPECT_EQ(status.days_remaining, 50);
    // The deep member is written back as its own text: indented, a value
    // that deep would grow with the square of its depth.
    const std::string written = read_bytes(check.state_path());
    // Compares up to last_checked, whose value is now today; last_success follows it. The failure
    // output is cut to 200 characters because the file can hold more than two million.
    EXPECT_TRUE(written.starts_with(to_platform_newlines("{\n  \"latest_version\": \"1.3.0\",\n  \"detected_at\": \"" +
                                    days_before(40) + "\",\n  \"x\": " + deep + ",\n  \"last_checked\": \"" +
                                    _iso_date(TODAY) + "\",\n")))
        << written.substr(0, 200);
    // A second start the same day reads the written file as the same state.
    EXPECT_EQ(check.run().days_remaining, 50);
    EXPECT_EQ(check.server.requests.size(), 1u);
  }
}

TEST(CheckForUpdate, StateFileThatCannotBeReadWholeIsNeverRewritten) {
  Check check;
  const std::string stored = "{\"latest_version\": \"9.0.0\", \"detected_at\": \"" +
                             days_before(10) + "\", \"last_checked\": \"" + days_before(1) + "\"}";
  check.store(stored);
  check.server.body = R"({"version": "9.0.0"})";
  {
    // The disk fails after 20 bytes: the half read is no state to write back.
    detail::set_read_fault(detail::ReadFault{check.state_path(), 20, EIO});
    const UpdateStatus status = check.run();
    // The fault has to be lifted before the lines below read the same file again.
    detail::set_read_fault(std::nullopt);
    // A failed read ends in a current status, unlike invalid UTF-8, which makes the run throw.
    // Neither a request nor a write may follow, or the stored date would be lost.
    EXPECT_EQ(status.state, UpdateStatusKind::current);
  }
  EXPECT_TRUE(check.server.requests.empty());
  EXPECT_EQ(read_bytes(check.state_path()), stored);
  // Once it reads again, the countdown goes on from the stored day.
  EXPECT_EQ(check.run().days_remaining, 80);
}

TEST(CheckForUpdate, EndsWithoutStatusWhenTheStateCannotBeReadOrWritten) {
  {
    Check check;
    // Valid as JSON but not as UTF-8. The state is loaded before anything else happens, so the
    // error must leave the file as it was, send no request and create no installation ID.
    const std::string damaged = "{\"latest_version\": \"1.3\xFF\"}";
    check.store(damaged);
    EXPECT_THROW(check.run(), Error);
    EXPECT_TRUE(check.server.requests.empty());
    EXPECT_EQ(read_bytes(check.state_path()), damaged);
    EXPECT_FALSE(std::filesystem::exists(check.dir / "installation-id.txt"));
  }
  {
    // A file where the data folder should be: the ID cannot be stored, the
    // request is not sent, and the failure cannot be recorded either.
    Check check;
    write_bytes(check.dir / "blocker", "x");
    // Called directly because run always uses the root of the temporary folder, which does exist.
    EXPECT_THROW(check_for_update(false, check.dir / "blocker" / "data", check.server.opener(),
                                  TODAY, NOW),
                 Error);
    EXPECT_TRUE(check.server.requests.empty());
  }
}

// The ID file is not valid UTF-8, so no address can be built. The error is recorded like a failed
// request and uses up the day, but the run still returns a status. The ID file is left alone
// rather than replaced by a new ID.
TEST(CheckForUpdate, IdentityFailureIsAFailureOfTheRequest) {
  Check check;
  write_bytes(check.dir / "installation-id.txt", "\xFF\xFE");
  check.server.body = R"({"version": "1.3.0"})";
  EXPECT_EQ(check.run().state, UpdateStatusKind::current);
  EXPECT_TRUE(check.server.requests.empty());
  const UpdateState expected = {{"last_checked", "2026-12-15"},
                                {"last_error", "UnicodeDecodeError"}};
  EXPECT_EQ(check.stored(), expected);
  EXPECT_EQ(read_bytes(check.dir / "installation-id.txt"), "\xFF\xFE");
}

// The real client against a server on 127.0.0.1: the opener only swaps the
// maker's host for the loopback address, everything else is the real request.
UpdateOpener loopback_opener(const LoopbackHttpServer& server) {
  return [&server](const HttpRequest& request, milliseconds timeout) {
    // The copy carries the headers and the abort flag along; only the address changes. Everything
    // from the path on is kept, including the query with the installation ID.
    HttpRequest local = request;
    local.url = server.base_url() + request.url.substr(request.url.find("/norvikan-software/"));
    return http_get(local, timeout);
  };
}

TEST(CheckForUpdateOverHttp, RealRoundTrips) {
  testing::bypass_proxies();
  struct Case {
    const char* name;
    std::string response;
    std::string expected_state;
    std::optional<std::string> expected_error;
  };
  // The redirect must itself end as an HTTPError instead of leading to a second connection. The
  // first oversized body closes with valid JSON, so only its size can be the reason for refusal.
  // The last response gives no length in advance, so the limit has to hold while the body arrives.
  const Case cases[] = {
      {"manifest", http_response(200, "OK", R"({"version": "1.3.0", "download_url": "d"})"),
       "update_available", std::nullopt},
      {"not found", http_response(404, "Not Found", "{}"), "current", "HTTPError"},
      {"server error", http_response(503, "Service Unavailable", ""), "current", "HTTPError"},
      {"redirect is not followed",
       "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n",
       "current", "HTTPError"},
      {"invalid utf-8", http_response(200, "OK", "{\"version\": \"1.3\xC3\x28\"}"), "current",
       "UnicodeDecodeError"},
      {"too large", http_response(200, "OK", std::string(HTTP_MAX_BODY_BYTES + 1, ' ') + "{}"),
       "current", "ResponseTooLarge"},
      {"too large without length",
       "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(HTTP_MAX_BODY_BYTES + 1, ' '),
       "current", "ResponseTooLarge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server(c.response);
    TempDir dir;
    const UpdateStatus status =
        check_for_update(false, dir.path(), loopback_opener(server), TODAY, NOW);
    EXPECT_EQ(update_status_code(status.state), c.expected_state);
    const UpdateState stored = UpdateState::parse(read_bytes(dir / "update-state.json"));
    if (c.expected_error)
      EXPECT_EQ(stored.value("last_error", ""), *c.expected_error);
    else
      EXPECT_FALSE(stored.contains("last_error"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string id = read_bytes(dir / "installation-id.txt").substr(0, 36);
    EXPECT_TRUE(requests[0].starts_with(
        "GET /norvikan-software/LinkwachtRidezivaza/version.json?installation_id=" + id +
        " HTTP/1.1\r\n"))
        << requests[0];
    // The added line break lets the search match even when this header is the last thing recorded.
    EXPECT_NE((requests[0] + "\r\n").find("\r\nUser-Agent: LinkwachtRidezivaza/1.2.2\r\n"),
              std::string::npos)
        << requests[0];
  }
}

TEST(CheckForUpdateOverHttp, SilentServerTimesOut) {
  testing::bypass_proxies();
  // Without a response the server leaves the request unanswered, so only the time-out of the
  // client can end it.
  LoopbackHttpServer server(std::nullopt);
  TempDir dir;
  const auto started = steady_clock::now();
  const UpdateStatus status =
      check_for_update(false, dir.path(), loopback_opener(server), TODAY, NOW);
  const auto waited = duration<double>(steady_clock::now() - started).count();
  EXPECT_EQ(status.state, UpdateStatusKind::current);
  EXPECT_EQ(UpdateState::parse(read_bytes(dir / "update-state.json")).value("last_error", ""),
            "TimeoutError");
  // The client gives up after the 4-second read time-out, not after a system default.
  EXPECT_GE(waited, 3.5);
  EXPECT_LT(waited, 8.0);
  std::printf("silent server: gave up after %.2f s\n", waited);
}

// The window's end sets the abort flag: the request must give up well before
// its own time-out and leave the day's state untouched, so the next start asks
// again instead of counting a failure that never happened.
TEST(CheckForUpdateOverHttp, AbortedRequestEndsAtOnceAndRecordsNothing) {
  testing::bypass_proxies();
  LoopbackHttpServer server(std::nullopt);
  TempDir dir;
  write_bytes(dir / "update-state.json", "{\"latest_version\": \"1.2.2\"}");
  // Written by the second thread while the request reads it, hence atomic. It is declared before
  // the thread and so outlives it.
  std::atomic<bool> abort{false};
  // The delay lets the request get under way first, so the flag has to interrupt a waiting request
  // and not merely prevent one from starting.
  std::thread closer([&abort] {
    std::this_thread::sleep_for(milliseconds(300));
    abort = true;
  });
  const auto started = steady_clock::now();
  // The opener receives only a request and a time-out, so the flag reaches the client as a member
  // of the request.
  const UpdateStatus status =
      check_for_update(false, dir.path(), loopback_opener(server), TODAY, NOW, &abort);
  const auto waited = duration<double>(steady_clock::now() - started).count();
  // A std::thread that is still joinable when destroyed ends the program, so it is joined before
  // the checks.
  closer.join();
  EXPECT_EQ(status.state, UpdateStatusKind::current);
  EXPECT_EQ(read_bytes(dir / "update-state.json"), "{\"latest_version\": \"1.2.2\"}");
  // Below the 4-second read time-out that would otherwise have ended it.
  EXPECT_LT(waited, 3.5);
  std::printf("aborted request: gave up after %.2f s\n", waited);
}

TEST(HttpGet, AbortFlagSetBeforehandEndsTheRequestAsAborted) {
  testing::bypass_proxies();
  LoopbackHttpServer server(std::nullopt);
  const std::atomic<bool> abort{true};
  // The abort has its own exception type, which lets a caller tell it from a network failure. That
  // is what allows the update check to record nothing for it.
  EXPECT_THROW(http_get({server.base_url() + "/", {}, &abort}, milliseconds(4000)), HttpAborted);
}

TEST(HttpGet, ConnectionRefused) {
  testing::bypass_proxies();
  std::string url;
  {
    // Lives only to obtain a port that was free a moment ago. Once the block ends nothing listens
    // there, so the connection is refused; the prepared response is never sent.
    LoopbackHttpServer closed_soon(http_response(200, "OK", ""));
    url = closed_soon.base_url() + "/";
  }
  try {
    http_get({url, {}}, milliseconds(4000));
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::url_error) << e.what();
  }
}

TEST(CheckForUpdate, NumberBeyondADoubleKeepsTheCountdown) {
  Check check;
  // No last_checked is stored, so the request is due and the file is written anew. The two numbers
  // have to survive that rewrite without costing the other members.
  check.store("{\"latest_version\": \"1.3.0\", \"detected_at\": \"" + days_before(40) +
              "\", \"zaehler\": 1e400, \"id\": 10000000000000000000000}");
  check.server.body = R"({"version": "1.3.0"})";
  const UpdateStatus status = check.run();
  EXPECT_EQ(status.state, UpdateStatusKind::update_available);
  EXPECT_EQ(status.days_remaining, 50);
  const std::string written = read_bytes(check.state_path());
  EXPECT_NE(written.find("\"detected_at\": \"" + days_before(40) + "\""), std::string::npos)
      << written;
  // The comma belongs to the check: it rules out extra digits or an altered exponent behind the
  // number.
  EXPECT_NE(written.find("\"zaehler\": 1e400,"), std::string::npos) << written;
  EXPECT_NE(written.find("\"id\": 10000000000000000000000,"), std::string::npos) << written;

  // A manifest may spell its version as such a number too.
  Check other;
  // Both values are numbers a double cannot carry exactly or at all, so their own text becomes the
  // version and the address, just as 1.3 becomes "1.3".
  other.server.body = R"({"version": 10000000000000000000000, "download_url": 1e400})";
  const UpdateStatus newer = other.run();
  EXPECT_EQ(newer.latest_version, "10000000000000000000000");
  EXPECT_EQ(newer.download_url, "1e400");
}

}  // namespace
}  // namespace linkwacht
