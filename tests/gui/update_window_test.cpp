// The window side of the update check: the stored state alone decides, so the
// tests run with the network request switched off and never leave the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "core/app_info.h"
#include "core/update_check.h"
#include "gui/app.h"
#include "gui_support.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::pump;
using testing::pump_until;
using testing::read_bytes;
using testing::write_bytes;

// Today as the update check sees it (local calendar date).
Date local_today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm_year counts from 1900 and tm_mon from 0: 26 July 2026 arrives as 126 and 6 and becomes 2026
  // and 7.
  return Date{std::chrono::year{tm.tm_year + 1900}, std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
              std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

std::string days_ago(int days) {
  // The subtraction goes through sys_days because a year-month-day value has no day arithmetic;
  // counting in days also carries over month ends, so 5 March 2026 minus 10 days gives 23
  // February.
  return _iso_date(Date{std::chrono::sys_days{local_today()} - std::chrono::days{days}});
}

class UpdateWindowTest : public testing::TkTest {
 protected:
  void SetUp() override {
    TkTest::SetUp();
    // A skip in the base class returns only from its own SetUp, so without this line the rest
    // would still run for a test that is already skipped.
    if (IsSkipped()) return;
    // app_data_dir() follows LOCALAPPDATA: the state lives in the test's folder.
    ::setenv("LOCALAPPDATA", dir.path().c_str(), 1);
    std::filesystem::create_directories(logs);
  }

  std::filesystem::path state_file() const {
    return dir / "NorvikanSoftware" / "LinkwachtRidezivaza" / "update-state.json";
  }
  void store_state(const std::string& json) { write_bytes(state_file(), json); }

  // Replaces Tk's message box by a recorder that answers "ok" at once.
  void record_message_boxes() {
    // Each call appends its whole argument list as one element, so the record tells both how many
    // boxes were asked for and with which options. Call this before the window is built, or a real
    // box could wait for an answer.
    tk->call({"proc", "tk_messageBox", "args", "lappend ::recorded_boxes $args; return ok"});
  }
  std::string recorded_boxes() {
    // Reading a variable that was never set is an error in Tcl, hence the question first. An empty
    // string therefore means that no box was requested.
    return tk->call({"info", "exists", "::recorded_boxes"}) == "1" ? tk->call({"set", "::recorded_boxes"})
                                                                   : std::string();
  }

  testing::TempDir dir;
  // Initialised from dir, so it must stay declared after it.
  std::filesystem::path logs = dir / "logs";
};

TEST_F(UpdateWindowTest, StoredExpiryShowsTheErrorBoxAndClosesWithoutNetworkCheck) {
  store_state(R"({"latest_version": "1.3.0", "download_url": "https://dl.example/neu",
                  "detected_at": ")" + days_ago(100) + R"(", "last_checked": "2020-01-01"})");
  const std::string before = read_bytes(state_file());

  // Tk's own message box runs a nested event loop: answer it from a timer.
  std::string title, message, icon;
  tk::Timer watcher;
  // The function captures itself by reference to start the timer again every 20 ms until the box
  // exists. Title, text and icon are read before the button is invoked, since that closes the box
  // and destroys its widgets.
  std::function<void()> watch = [&] {
    if (tk->call({"winfo", "exists", ".__tk__messagebox"}) == "1") {
      title = tk->call({"wm", "title", ".__tk__messagebox"});
      message = tk->call({".__tk__messagebox.msg", "cget", "-text"});
      icon = tk->call({".__tk__messagebox.bitmap", "cget", "-image"});
      tk->call({".__tk__messagebox.ok", "invoke"});
    } else {
      watcher.start(20, watch);
    }
  };
  // Must be running before the event loop is pumped: the box waits inside that loop, and only this
  // timer can answer it there.
  watcher.start(20, watch);

  LinkwachtApp app(*tk, logs, /*skip_update_check=*/true);
  EXPECT_TRUE(tk->alive());  // the window was built and loaded first
  ASSERT_TRUE(pump_until(*tk, [&] { return app.closed(); }, 10000));
  EXPECT_EQ(title, APP_NAME);
  EXPECT_EQ(message,
            "Diese Version ist seit mindestens 90 Tagen als veraltet bekannt und muss aktualisiert werden."
            "\n\nhttps://dl.example/neu");
  EXPECT_NE(icon.find("error"), std::string::npos) << icon;
  EXPECT_FALSE(tk->alive());
  // Without the request nothing is written: no state change, no ID.
  EXPECT_EQ(read_bytes(state_file()), before);
  EXPECT_FALSE(std::filesystem::exists(state_file().parent_path() / "installation-id.txt"));
}

TEST_F(UpdateWindowTest, ALongDownloadAddressStaysOnOneLineOfTheBox) {
  const std::string url =
      "https://downloads.example.org/linkwacht/releases/2026/Linkwacht-Vizazerova-Setup-1.3.0-x64.exe";
  store_state(R"({"latest_version": "1.3.0", "download_url": ")" + url + R"(", "detected_at": ")" +
              days_ago(100) + R"("})");
  long long wrap = 0, shown = 0, needed = 0;
  tk::Timer watcher;
  std::function<void()> watch = [&] {
    // The box must also be mapped, not merely exist, so that its label has its final font and size
    // before it is measured.
    if (tk->call({"winfo", "exists", ".__tk__messagebox"}) == "1" &&
        tk->call({"winfo", "ismapped", ".__tk__messagebox"}) == "1") {
      const std::string msg = ".__tk__messagebox.msg";
      // The wrap length may be stored in screen units; 3i, for example, is 288 pixels at 96 dpi.
      // Converting it to pixels makes it comparable with the measured text.
      wrap = tk->call_int({"winfo", "pixels", msg, tk->call({msg, "cget", "-wraplength"})});
      shown = tk->call_int({"winfo", "reqwidth", msg});
      needed = tk->call_int({"font", "measure", tk->call({msg, "cget", "-font"}), url});
      tk->call({".__tk__messagebox.ok", "invoke"});
    } else {
      watcher.start(20, watch);
    }
  };
  watcher.start(20, watch);
  LinkwachtApp app(*tk, logs, true);
  ASSERT_TRUE(pump_until(*tk, [&] { return app.closed(); }, 10000));
  // Guards the two comparisons below: with all three values still 0 they would hold without any
  // box having been measured.
  ASSERT_GT(needed, 0);
  EXPECT_GE(wrap, needed);
  EXPECT_GE(shown, needed);
}

TEST_F(UpdateWindowTest, ExpiryWithoutDownloadAddressShowsTheMessageAlone) {
  // Exactly 90 days is the first day on which the version counts as expired, so this also pins the
  // limit as inclusive.
  store_state(R"({"latest_version": "2.0", "detected_at": ")" + days_ago(90) + R"("})");
  record_message_boxes();
  LinkwachtApp app(*tk, logs, true);
  ASSERT_TRUE(pump_until(*tk, [&] { return app.closed(); }, 10000));
  // The outer braces are those of a list with a single element, so a second box would fail the
  // comparison too. The message must end without the blank line that otherwise leads to the
  // address.
  EXPECT_EQ(recorded_boxes(),
            "{-title {Linkwacht Vizazerova} -icon error -type ok -message {Diese Version ist seit mindestens 90 "
            "Tagen als veraltet bekannt und muss aktualisiert werden.} -parent .}");
}

TEST_F(UpdateWindowTest, AvailableUpdateIsAStatusBarNoticeUntilTheNextPoll) {
  ::setenv("LINKWACHT_TEST_POLL_MS", "400", 1);
  store_state(R"({"latest_version": "1.3.0", "detected_at": ")" + days_ago(10) + R"("})");
  record_message_boxes();
  LinkwachtApp app(*tk, logs, true);
  ::unsetenv("LINKWACHT_TEST_POLL_MS");
  // The 80 days are what is left of the 90 after the 10 since detection.
  const std::string notice =
      "Version 1.3.0 ist verfügbar. Bis zur notwendigen Aktualisierung verbleiben 80 Tage.";
  ASSERT_TRUE(pump_until(*tk, [&] { return app.status_text() == notice; }));
  EXPECT_FALSE(app.closed());
  // The next poll writes its own status over the notice. It is due after 400 ms, and the 5000 ms
  // only leave room for a slow machine.
  EXPECT_TRUE(pump_until(*tk, [&] { return app.status_text() != notice; }, 5000));
  EXPECT_EQ(recorded_boxes(), "");
}

TEST_F(UpdateWindowTest, CurrentVersionShowsNothing) {
  store_state(R"({"latest_version": "1.2.2", "last_checked": "2020-01-01"})");
  record_message_boxes();
  LinkwachtApp app(*tk, logs, true);
  // Loading changes the status text as well, so the text to compare with is taken only once
  // loading has ended.
  ASSERT_TRUE(pump_until(*tk, [&] { return !app.loading(); }));
  const std::string status = app.status_text();
  pump(*tk, 500);
  EXPECT_EQ(app.status_text(), status);
  EXPECT_FALSE(app.closed());
  EXPECT_EQ(recorded_boxes(), "");
}

TEST_F(UpdateWindowTest, ResultArrivingAfterCloseIsDropped) {
  // At 200 days the version is long expired, so a result that was still handled would leave a
  // recorded box; the empty record is what proves it was dropped.
  store_state(R"({"latest_version": "1.3.0", "detected_at": ")" + days_ago(200) + R"("})");
  record_message_boxes();
  LinkwachtApp app(*tk, logs, true);
  // The worker's result is handled only by the event loop, which has not run
  // yet: the window closes first.
  app._close();
  pump(*tk, 500);
  EXPECT_EQ(recorded_boxes(), "");
}

TEST_F(UpdateWindowTest, ResultArrivingAfterTheWindowObjectIsGoneIsDropped) {
  store_state(R"({"latest_version": "1.3.0", "detected_at": ")" + days_ago(200) + R"("})");
  record_message_boxes();
  { LinkwachtApp app(*tk, logs, true); }
  // Anything the worker has handed over by now gets its turn here, with the window object already
  // destroyed.
  pump(*tk, 500);
  EXPECT_EQ(recorded_boxes(), "");
  EXPECT_TRUE(tk->alive());
}

TEST_F(UpdateWindowTest, UndecodableStateFileLeavesTheWindowAlone) {
  // The byte 0xFF occurs nowhere in valid UTF-8, so the file cannot be decoded although its JSON
  // structure looks complete.
  store_state("{\"latest_version\": \"9\xFF\"}");
  record_message_boxes();
  LinkwachtApp app(*tk, logs, true);
  ASSERT_TRUE(pump_until(*tk, [&] { return !app.loading(); }));
  const std::string status = app.status_text();
  pump(*tk, 500);
  EXPECT_FALSE(app.closed());
  EXPECT_EQ(app.status_text(), status);
  EXPECT_EQ(recorded_boxes(), "");
  // The file must survive byte for byte: an unreadable state is neither repaired nor replaced.
  EXPECT_EQ(read_bytes(state_file()), "{\"latest_version\": \"9\xFF\"}");
}

}  // namespace
}  // namespace linkwacht
