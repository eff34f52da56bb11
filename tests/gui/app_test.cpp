// The main window built for real and driven through menus, bindings, timers
// and Tk's own dialogs.
#include "gui/app.h"

#include "gui/tabs/overview.h"
#include "gui/tabs/settings.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <mutex>
#include <new>
#include <thread>

#include "core/parser.h"

#include "app_fixture.h"
#include "core/app_info.h"
#include "foundation/errors.h"

// Most tests start a real LinkwachtApp, act on it with Tcl commands, and read the result back from
// the widgets, the evaluation and the internals that AppProbe hands out. A load ends through the
// event loop, so checks on loaded data come after a wait: start() and reload_by() bring their own,
// while tests that build the app by hand pump until a condition holds. The read and poll hooks are
// set through free functions, so small guard objects clear them when their scope ends. A test that
// needs a second window resets app, then tk, then calls new_interp(), since the app is built on
// the interpreter.
extern char** environ;

namespace linkwacht::testing {
namespace {

// Holds every log read inside the parser's read hook until released: a load
// as slow as a huge folder, whatever the machine. Whatever happens, the
// worker is let go and the hook removed before the test ends.
class HeldReads {
 public:
  // A read that enters the hook raises held_, wakes wait_until_held() and then sleeps on the same
  // condition variable.
  HeldReads() {
    detail::set_before_read_hook([this](const fs::path&) {
      std::unique_lock lock(mutex_);
      ++held_;
      changed_.notify_all();
      // The wait gives up the mutex, so further reads can enter the hook and release() can take
      // the lock. Once released_ is true the predicate holds at once, and later reads pass
      // straight through.
      changed_.wait(lock, [&] { return released_; });
    });
  }
  // A failed ASSERT returns from the test body early, before the test's own release(); this
  // destructor is then what wakes the sleeping worker. A second release() after the test's own
  // changes nothing.
  ~HeldReads() {
    release();
    detail::set_before_read_hook({});
  }
  // The installed hook holds this object's address, and a copy's destructor would clear a hook
  // that the original still relies on.
  HeldReads(const HeldReads&) = delete;
  HeldReads& operator=(const HeldReads&) = delete;

  // True once `count` reads wait in the hook (within 10 s).
  bool wait_until_held(int count) {
    std::unique_lock lock(mutex_);
    // held_ is never lowered, so `count` is the total of reads that have entered since
    // construction, not how many sleep now. The comparison is for equality: if two reads are
    // already in, wait_until_held(1) runs into its 10 s limit and returns false.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ == count; });
  }
  void release() {
    {
      // The flag changes under the mutex so that a read between testing the predicate and falling
      // asleep cannot miss the wake-up. The lock ends with the inner block, before the
      // notification, so woken reads need not wait for it.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  // Guards released_ and held_, which worker threads and the test thread both touch.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int held_ = 0;
};

namespace fs = std::filesystem;

// A middle dot between two spaces, written as UTF-8 bytes; it joins the two halves of a status
// line.
const std::string DOT = " \xC2\xB7 ";


// A stand-in for the monitor: a sleeping process whose argv[0] carries the
// monitor's image name, as the process probe looks for it.
class FakeMonitor {
 public:
  // posix_spawn takes the program's path apart from its arguments, so /bin/sleep runs under the
  // name in arg0. The 30 is sleep's argument: the process ends by itself after 30 seconds, which
  // bounds how long a test can count on it.
  FakeMonitor() {
    char arg0[] = "LinkwachtMonitor.exe";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    // posix_spawn reports failure through its return value, and pid_ is not dependable then; -1
    // marks that there is no process.
    if (::posix_spawn(&pid_, "/bin/sleep", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~FakeMonitor() { stop(); }
  void stop() {
    // Makes a second stop() and a stop() after a failed spawn do nothing. The guard matters
    // because kill() with -1 addresses every process the user may signal, and with 0 the test's
    // own process group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // waitpid has reaped the child by now, so no zombie is left and the system may give the number
    // to another process; it must not be signalled again.
    pid_ = -1;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Asks Tk itself for sizes, styles, menus and tabs, so what is checked is the window as built.
TEST_F(AppTest, WindowShellHasItsSettingsMenusHeaderAndPages) {
  write_log(logs(), 1);
  start(logs());
  EXPECT_EQ(tk->call({"wm", "title", "."}), "Linkwacht Vizazerova 1.2.2");
  EXPECT_EQ(tk->call({"wm", "minsize", "."}), "920 650");
  EXPECT_EQ(tk->call({"winfo", "width", "."}), "1260");
  EXPECT_EQ(tk->call({"winfo", "height", "."}), "820");
  EXPECT_EQ(tk->call({".", "cget", "-background"}), "#E9F0F2");
  EXPECT_EQ(tk->call({"ttk::style", "theme", "use"}), "clam");
  EXPECT_EQ(tk->call({"ttk::style", "lookup", "Header.TLabel", "-background"}), "#17324D");
  // Tk returns the font as a list, hence the braces round a family name that contains a space.
  EXPECT_EQ(tk->call({"ttk::style", "lookup", "KpiValue.TLabel", "-font"}), "{Segoe UI} 16 bold");
  EXPECT_EQ(tk->call({"ttk::style", "lookup", "TNotebook.Tab", "-padding"}), "12 6");

  // `index` counts separators too: entry 2 of .menubar.file is one, so the data export stands at
  // 3.
  struct Entry {
    std::string menu;
    int index;
    std::string label, accelerator;
  };
  // Some literals are split after an escape because a hex escape swallows every hex digit that
  // follows: without the break, the f of "ffnen" would be read as part of \xB6. "w\xC3\xA4hlen"
  // needs no break, since h is not a hex digit.
  const std::vector<Entry> entries = {
      {".menubar", 0, "Datei", ""},
      {".menubar", 1, "Ansicht", ""},
      {".menubar", 2, "Hilfe", ""},
      {".menubar.file", 0, "Logordner w\xC3\xA4hlen \xE2\x80\xA6", "Strg+O"},
      {".menubar.file", 1, "Logordner im Explorer \xC3\xB6" "ffnen", ""},
      {".menubar.file", 3, "Ausfalldaten exportieren \xE2\x80\xA6", "Strg+E"},
      {".menubar.file", 4, "Diagramme exportieren \xE2\x80\xA6", ""},
      {".menubar.file", 5, "Bericht erstellen \xE2\x80\xA6", ""},
      {".menubar.file", 7, "Beenden", ""},
      {".menubar.view", 0, "Aktualisieren", "F5"},
      {".menubar.view", 2, "Zeilenumbruch in der Tabelle", ""},
      {".menubar.view", 3, "Tabellenbreite optimieren", ""},
      {".menubar.view", 4, "Spalten ausw\xC3\xA4hlen \xE2\x80\xA6", ""},
      {".menubar.help", 0, "Hilfe", "F1"},
      {".menubar.help", 1, "Datenschutz", ""},
      {".menubar.help", 3, "Info \xE2\x80\xA6", ""},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(tk->call({e.menu, "entrycget", e.index, "-label"}), e.label);
    // The entries of the bar itself only open menus, so their empty accelerator column is not
    // compared.
    if (e.menu != ".menubar") {
      EXPECT_EQ(tk->call({e.menu, "entrycget", e.index, "-accelerator"}), e.accelerator);
    }
  }
  for (const char* menu : {".menubar.file", ".menubar.view", ".menubar.help"}) {
    EXPECT_EQ(tk->call({menu, "cget", "-tearoff"}), "0");
  }
  EXPECT_EQ(tk->call({".menubar.file", "type", 2}), "separator");
  EXPECT_EQ(tk->call({".menubar.view", "type", 2}), "checkbutton");
  // The entry names its variable and `set` reads it, so the tick in the menu and wrap_enabled()
  // are shown to agree at the start.
  EXPECT_EQ(tk->call({"set", tk->call({".menubar.view", "entrycget", 2, "-variable"})}), "1");
  EXPECT_TRUE(app->wrap_enabled());

  std::vector<std::string> titles;
  // `tabs` returns the page windows in display order; the title of each is then asked for
  // separately.
  for (const tk::Obj& tab : tk->call_obj({app->notebook(), "tabs"}).elements()) {
    titles.push_back(tk->call({app->notebook(), "tab", tab, "-text"}));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"\xC3\x9C" "berblick", "Monitorlaufzeiten", "Ausf\xC3\xA4lle",
                                              "Datenqualit\xC3\xA4t", "St\xC3\xB6rungsmeldungen", "Einstellungen",
                                              "Hilfe"}));
  EXPECT_EQ(tk->call({app->notebook(), "select"}), app->overview().page());

  EXPECT_EQ(tk->call({".header.title", "cget", "-text"}), "Linkwacht Vizazerova");
  EXPECT_EQ(tk->call({detail::AppProbe::refresh_button(*app), "cget", "-text"}), "Aktualisieren");
  EXPECT_EQ(tk->call({detail::AppProbe::refresh_button(*app), "cget", "-style"}), "Accent.TButton");
  EXPECT_EQ(app->evaluation().source, logs());
  EXPECT_EQ(app->settings().settings_vars()["app_version"].get(), "1.2.2 (Build 20260726.6)");
  // Refreshed by the load: the folder was given, not discovered.
  EXPECT_EQ(app->settings().settings_vars()["source_mode"].get(), "Manuell gew\xC3\xA4hlter Logordner");
  EXPECT_TRUE(detail::AppProbe::poll_pending(*app));
}

// Runs through neither, monitor only, both, and logs only. After start() no step asks for a
// reload, so the fixture's 100 ms change poll has to notice each change.
TEST_F(AppTest, StatusDotAndTextFollowTheMonitorAndTheLogs) {
  fs::create_directories(logs());
  start(logs());
  EXPECT_EQ(dot_colour(), "#B84949");
  EXPECT_EQ(app->status_text(), "Monitor nicht aktiv und keine Logdateien gefunden");
  // The result of "find all" is passed on as one item id, here and in dot_colour(), which works as
  // long as the canvas holds just the dot.
  EXPECT_EQ(tk->call({detail::AppProbe::status_dot(*app), "coords", tk->call({detail::AppProbe::status_dot(*app), "find", "all"})}), "2.0 2.0 12.0 12.0");

  FakeMonitor monitor;
  ASSERT_TRUE(monitor.started());
  // A running monitor with no logs: teal and the count 0, after the next poll.
  ASSERT_TRUE(pump_until(*tk, [&] { return dot_colour() == "#16856E"; }));
  EXPECT_EQ(app->status_text(), "Linkwacht Monitor l\xC3\xA4uft" + DOT + "0 Logdateien aus " + logs().string());

  write_log(logs(), 2);
  ASSERT_TRUE(pump_until(*tk, [&] { return app->evaluation().parsed.files_read.size() == 1; }));
  tk->call({"update"});
  EXPECT_EQ(app->status_text(), "Linkwacht Monitor l\xC3\xA4uft" + DOT + "1 Logdatei aus " + logs().string());

  // Kills and reaps the process before the wait begins, so the following poll rounds no longer
  // find it. The log stays, which gives the third colour instead of the first.
  monitor.stop();
  ASSERT_TRUE(pump_until(*tk, [&] { return dot_colour() == "#D77A2A"; }));
  EXPECT_EQ(app->status_text(),
            "Linkwacht Monitor l\xC3\xA4uft derzeit nicht" + DOT + "1 vorhandene Logdatei ausgewertet");
}

TEST_F(AppTest, PollReloadsOnlyWhenTheChangeSignatureChanges) {
  // The folder comes from discovery, so the monitor's settings file counts too.
  const fs::path config = dir / "local" / "Linkwacht" / "LinkwachtMonitor_Url_x" / "4.2.0.0" / "user.config";
  write_bytes(config, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration><userSettings>"
                      "<LinkwachtMonitor.Properties.Settings><setting name=\"LogFileFolder\" serializeAs=\"String\">"
                      "<value>" + logs().string() + "</value></setting></LinkwachtMonitor.Properties.Settings>"
                      "</userSettings></configuration>");
  // Writing a file stamps it with the current time; fixed times make the signature predictable and
  // let the test decide when it changes.
  set_mtime(config, 1'700'000'000);
  const fs::path first = logs() / "Linkwacht Log 2024-03-1.txt";
  write_log(logs(), 1, 1);
  set_mtime(first, 1'700'000'100);
  // No folder is given, so the source has to be discovered through the LOCALAPPDATA the fixture
  // points at dir/local.
  start(std::nullopt);
  ASSERT_TRUE(app->evaluation().source_candidate);
  EXPECT_EQ(app->evaluation().source, logs());
  // The three parts are the number of logs, the log's modification time and the settings file's:
  // here 1, 1'700'000'100 and 1'700'000'000, as set above.
  EXPECT_EQ(detail::AppProbe::last_signature(*app), (ChangeSignature{1, 1'700'000'100, 1'700'000'000}));
  EXPECT_EQ(app->evaluation().parsed.outages.size(), 1u);

  // Same signature: only the status is refreshed, the logs are not read again.
  write_log(logs(), 1, 3);
  // The content has grown from one outage to three, but count and times are as before. No events
  // are pumped between the write and this line, so no poll round sees the fresh write time.
  set_mtime(first, 1'700'000'100);
  // A marker the app does not write itself: once it is gone, a poll round has refreshed the
  // status.
  app->set_status("alt");
  ASSERT_TRUE(pump_until(*tk, [&] { return app->status_text() != "alt"; }));
  // Time for about two more rounds at 100 ms. The count below staying at 1, though the file now
  // holds 3, shows that the log was not read again.
  pump(*tk, 250);
  EXPECT_EQ(app->evaluation().parsed.outages.size(), 1u);

  // The settings file changes: the whole loading sequence runs.
  set_mtime(config, 1'700'000'500);
  // The 3 outages are those written earlier under the unchanged signature; only the reload set off
  // by the settings file brings them in.
  ASSERT_TRUE(pump_until(*tk, [&] { return app->evaluation().parsed.outages.size() == 3; }));
  EXPECT_EQ(detail::AppProbe::last_signature(*app).config_modified, 1'700'000'500);

  // An existing log is written.
  write_log(logs(), 1, 2);
  set_mtime(first, 1'700'000'900);
  ASSERT_TRUE(pump_until(*tk, [&] { return app->evaluation().parsed.outages.size() == 2; }));

  // A new log appears.
  write_log(logs(), 2, 4);
  // 2 outages from the first log and 4 from the new one make 6, so both files were read.
  ASSERT_TRUE(pump_until(*tk, [&] { return app->evaluation().parsed.outages.size() == 6; }));
  EXPECT_EQ(detail::AppProbe::last_signature(*app).log_count, 2);
  EXPECT_TRUE(detail::AppProbe::poll_pending(*app));
}

// Installs a fault in every change-poll round for the life of the object.
struct FailingPolls {
  // Replaces whatever poll hook was set before, and the destructor leaves none; two of these
  // objects must not overlap.
  explicit FailingPolls(std::function<void()> raise) { detail::set_before_poll_hook(std::move(raise)); }
  ~FailingPolls() { detail::set_before_poll_hook({}); }
};

TEST_F(AppTest, FaultInAPollRoundLeavesTheWindowAliveAndPolling) {
  write_log(logs(), 1);
  start(logs());
  const std::string monitor_status =
      "Linkwacht Monitor l\xC3\xA4uft derzeit nicht" + DOT + "1 vorhandene Logdatei ausgewertet";
  ASSERT_EQ(app->status_text(), monitor_status);
  struct Case {
    std::function<void()> raise;
    std::string text;
  };
  // An Error shows its own text, while the other exceptions are turned into a fixed German one.
  // The thrown 42 is no std::exception, so a handler for that type alone would let it through.
  const std::vector<Case> cases = {
      {[] { throw Error(ErrorKind::os_error, "Datei kann nicht gelesen werden: x (Ein-/Ausgabefehler)"); },
       "Datei kann nicht gelesen werden: x (Ein-/Ausgabefehler)"},
      {[] { throw std::bad_alloc(); }, "Nicht genug Arbeitsspeicher"},
      {[] { throw std::ios_base::failure("basic_filebuf::underflow error reading the file"); },
       "Ein-/Ausgabefehler beim Lesen oder Schreiben einer Datei"},
      {[] { throw 42; }, "Unbekannte Ausnahme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int rounds = 0;
    {
      // Lives in the inner block so that the fault is gone before the wait for recovery. `rounds`
      // stands outside that block and outlives the lambda that refers to it.
      const FailingPolls fault([&] {
        // Counted before the throw: when 2 is reached, the first failure has been dealt with and
        // the poll has run again after it.
        ++rounds;
        c.raise();
      });
      // Two failed rounds in a row: the poll goes on after a failure.
      ASSERT_TRUE(pump_until(*tk, [&] { return rounds >= 2; }, 5000));
      EXPECT_EQ(app->status_text(), "Automatische Aktualisierung fehlgeschlagen: " + c.text);
      EXPECT_FALSE(app->closed());
      EXPECT_EQ(tk->call({"winfo", "exists", app->root()}), "1");
      EXPECT_TRUE(detail::AppProbe::poll_pending(*app));
    }
    // Once the fault is gone the next round shows the monitor's status again.
    ASSERT_TRUE(pump_until(*tk, [&] { return app->status_text() == monitor_status; }, 5000));
  }
  // The window still answers the user.
  write_log(logs(), 2);
  reload_by([&] { tk->call({detail::AppProbe::refresh_button(*app), "invoke"}); });
  EXPECT_EQ(app->evaluation().parsed.files_read.size(), 2u);
}

TEST_F(AppTest, SourceOutsideAnySettingsFileHasNoCandidate) {
  write_log(logs(), 1);
  start(logs());
  // The folder was handed in, not found through a settings file, so there is no file whose time
  // could enter the signature and config_modified stays 0.
  EXPECT_FALSE(app->evaluation().source_candidate);
  EXPECT_EQ(detail::AppProbe::last_signature(*app).config_modified, 0);
  EXPECT_EQ(detail::AppProbe::last_signature(*app).log_count, 1);
  // A folder that does not exist yet is reloaded once it appears.
  app.reset();
  tk.reset();
  new_interp();
  start(dir / "later");
  // A missing folder is no error for the poll; it counts as no logs and no times. The first log
  // then changes the signature, and that starts the load.
  EXPECT_EQ(detail::AppProbe::last_signature(*app), (ChangeSignature{0, 0, 0}));
  write_log(dir / "later", 3);
  ASSERT_TRUE(pump_until(*tk, [&] { return app->evaluation().parsed.files_read.size() == 1; }));
}

TEST_F(AppTest, ButtonF5AndMenuEntryReload) {
  write_log(logs(), 1);
  // With the fixture's 100 ms the poll would pick up each new log itself and the test would pass
  // without the button, key or entry. 30 s is longer than the 20 s one reload_by() waits. It has
  // to be set before start() builds the app.
  EnvVar slow_poll("LINKWACHT_TEST_POLL_MS", "30000");
  start(logs());
  EXPECT_EQ(detail::AppProbe::poll_interval_ms(*app), 30000);
  write_log(logs(), 2);
  reload_by([&] { tk->call({detail::AppProbe::refresh_button(*app), "invoke"}); });
  EXPECT_EQ(app->evaluation().parsed.files_read.size(), 2u);
  write_log(logs(), 3);
  // The key goes to the notebook, not the root window, so the binding must also work from a widget
  // inside the window.
  reload_by([&] { tk->call({"event", "generate", app->notebook(), "<F5>"}); });
  EXPECT_EQ(app->evaluation().parsed.files_read.size(), 3u);
  write_log(logs(), 4);
  reload_by([&] { tk->call({".menubar.view", "invoke", 0}); });
  EXPECT_EQ(app->evaluation().parsed.files_read.size(), 4u);
}

TEST_F(AppTest, ControlOChoosesAFolderAndCancelChangesNothing) {
  write_log(logs(), 1);
  const fs::path other = dir / "Andere Logs";
  write_log(other, 1);
  write_log(other, 2);
  start(logs());
  // The window path Tk's scripted folder dialog uses for the main window as parent.
  const std::string dialog = ".__tk_choosedir";
  // Cancel first.
  with_dialog([&] { tk->call({"event", "generate", app->notebook(), "<Control-o>"}); },
              [&] {
                // The dialog keeps the command from returning, so the answer comes from a timer.
                // False means not there yet and makes with_dialog() try again 20 ms later.
                if (tk->call({"winfo", "exists", dialog}) != "1") return false;
                // Tk's own dialog speaks German whatever the environment's language.
                EXPECT_EQ(tk->call({dialog + ".contents.f2.cancel", "cget", "-text"}), "Abbruch");
                tk->call({dialog + ".contents.f2.cancel", "invoke"});
                return true;
              });
  EXPECT_EQ(app->evaluation().source, logs());
  EXPECT_EQ(app->evaluation().parsed.files_read.size(), 1u);

  with_dialog([&] { tk->call({".menubar.file", "invoke", 0}); },
              [&] {
                // Here the dialog must also be on the screen before its entry is filled.
                if (tk->call({"winfo", "exists", dialog}) != "1" || tk->call({"winfo", "viewable", dialog}) != "1") {
                  return false;
                }
                EXPECT_EQ(tk->call({"wm", "title", dialog}), "Linkwacht-Monitor-Logordner w\xC3\xA4hlen");
                // The entry takes the folder; OK first changes into it, then accepts it.
                const std::string entry = dialog + ".contents.f2.ent";
                tk->call({entry, "delete", 0, "end"});
                tk->call({entry, "insert", 0, other.string()});
                tk->call({dialog + ".contents.f2.ok", "invoke"});
                // False on purpose: the timer runs again, fills in the folder once more and
                // presses OK until the dialog is gone. The first OK may just change into the
                // folder, and the next one accepts it.
                return false;
              });
  // The menu command returns when the dialog closes, while the load it started still runs.
  wait_loaded();
  EXPECT_EQ(app->explicit_source(), other);
  EXPECT_EQ(app->evaluation().source, other);
  EXPECT_EQ(app->evaluation().parsed.files_read.size(), 2u);
}

TEST_F(AppTest, OpenFolderStartsTheFileManagerOrReportsAMissingFolder) {
  const fs::path bin = dir / "bin";
  const fs::path record = xdg_open_record();
  install_xdg_open();
  EnvVar path("PATH", bin.string() + ":/usr/bin:/bin");

  start(dir / "fehlt");
  std::string message;
  with_dialog([&] { tk->call({".menubar.file", "invoke", 1}); },
              [&] {
                if (tk->call({"winfo", "exists", ".__tk__messagebox"}) != "1") return false;
                message = tk->call({".__tk__messagebox.msg", "cget", "-text"});
                EXPECT_EQ(tk->call({"wm", "title", ".__tk__messagebox"}), "Linkwacht Vizazerova");
                tk->call({".__tk__messagebox.ok", "invoke"});
                return true;
              });
  EXPECT_EQ(message, "Der Logordner existiert nicht.");
  // The missing folder is reported without starting the file manager, so there is no note.
  EXPECT_FALSE(fs::exists(record));

  app.reset();
  tk.reset();
  new_interp();
  // Blanks, quotes, $, ; and brackets mean something to a shell or to Tcl. If the path went
  // through either unquoted, it would arrive split or altered.
  const fs::path odd = dir / "Logs mit 'Zeichen' $HOME; [x]";
  fs::create_directories(odd);
  start(odd);
  tk->call({".menubar.file", "invoke", 1});
  // The file manager runs on its own; wait for its note.
  EXPECT_EQ(xdg_open_arguments(), "1|" + odd.string() + "|");
}

TEST_F(AppTest, RefreshButtonTooltipAppearsAfterTheDelayBesideThePointer) {
  start(dir.path());
  const HoverTip& tip = detail::AppProbe::refresh_tip(*app);
  EXPECT_EQ(tip.widget(), detail::AppProbe::refresh_button(*app));
  EXPECT_EQ(tip.text(), "Protokolldateien neu einlesen und Ansicht aktualisieren.");

  // Moving the real pointer makes the X server send the crossing events.
  auto warp = [&](const std::string& widget, int x, int y) {
    tk->call({"event", "generate", widget, "<Motion>", "-warp", 1, "-x", x, "-y", y});
    pump(*tk, 30);
  };
  // A busy machine may stall the test longer than the delay; only a check
  // made in time can tell "not yet" from "never".
  auto entered = std::chrono::steady_clock::now();
  // 430 ms leaves 20 ms in hand before the popup is due at 450 ms, so a true result means the
  // check came clearly before it.
  const auto in_time = [&] { return std::chrono::steady_clock::now() - entered < std::chrono::milliseconds(430); };
  // Leaving before 450 ms shows nothing.
  warp(detail::AppProbe::refresh_button(*app), 5, 5);
  EXPECT_TRUE(tip.pending());
  // With the 30 ms inside warp, about 180 ms have passed since entering, well short of the delay.
  pump(*tk, 150);
  const bool left_in_time = in_time();
  warp(".", 2, 2);
  EXPECT_FALSE(tip.pending());
  // Long enough for a timer that had wrongly survived the leaving to fire and show the popup.
  pump(*tk, 500);
  if (left_in_time) {
    EXPECT_FALSE(tip.tip().window());
  }

  entered = std::chrono::steady_clock::now();
  warp(detail::AppProbe::refresh_button(*app), 6, 7);
  // About 330 ms after entering, again short of the delay; the wait below then covers the rest.
  pump(*tk, 300);
  if (in_time()) {
    EXPECT_FALSE(tip.tip().window());
  }
  ASSERT_TRUE(pump_until(*tk, [&] { return tip.tip().window().has_value(); }, 1000));
  const std::string popup = *tip.tip().window();
  tk->call({"update"});
  // The position is read back from the X server, so the offsets of 12 and 18 are measured from
  // where the pointer really is.
  const auto pointer = tk->call_obj({"winfo", "pointerxy", "."}).elements();
  EXPECT_EQ(tk->call_int({"winfo", "rootx", popup}), pointer[0].to_int() + 12);
  EXPECT_EQ(tk->call_int({"winfo", "rooty", popup}), pointer[1].to_int() + 18);
  EXPECT_EQ(tk->call({"wm", "overrideredirect", popup}), "1");
  EXPECT_EQ(tk->call({popup + ".text", "cget", "-text"}), tip.text());
  EXPECT_EQ(tk->call({popup + ".text", "cget", "-background"}), "#FFF8D8");
  EXPECT_EQ(tk->call({popup + ".text", "cget", "-wraplength"}), "360");
  // The pumping inside warp delivers the leave event, so the popup must be gone straight
  // afterwards.
  warp(".", 2, 2);
  EXPECT_FALSE(tip.tip().window());
  EXPECT_EQ(tk->call({"winfo", "exists", popup}), "0");
}

TEST_F(AppTest, CloseButtonAndQuitEntryEndTheWindow) {
  start(dir.path());
  // The handler is the command Tk runs when the window manager asks the window to close; calling
  // it by name does the same without a window manager.
  const std::string handler = tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"});
  ASSERT_FALSE(handler.empty());
  tk->call({handler});
  EXPECT_TRUE(app->closed());
  EXPECT_FALSE(tk->alive());
  // A poll still pending here would fire into a window that no longer exists.
  EXPECT_FALSE(detail::AppProbe::poll_pending(*app));

  app.reset();
  tk.reset();
  new_interp();
  start(dir.path());
  tk->call({".menubar.file", "invoke", 7});
  EXPECT_TRUE(app->closed());
  EXPECT_FALSE(tk->alive());
}

TEST_F(AppTest, ClosingBeforeTheFirstIdleRoundLeavesNoBackgroundError) {
  // The styles' theme change is announced to the widgets at idle time; a close
  // that comes first must not leave that announcement to a destroyed window.
  for (const bool from_menu : {false, true}) {
    // Also replaces the interpreter the fixture made for the first pass, so both ways of closing
    // begin alike.
    app.reset();
    tk.reset();
    new_interp();
    // Built by hand because start() calls update, which would run the idle round that has to be
    // still outstanding.
    app = std::make_unique<LinkwachtApp>(*tk, dir.path(), true);
    ::testing::internal::CaptureStderr();
    if (from_menu) {
      tk->call({".menubar.file", "invoke", 7});
    } else {
      tk->call({tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
    }
    // Gives leftover idle and timer work the chance to run while stderr is captured; an error from
    // it would show in the text compared below.
    pump(*tk, 200);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(tk->alive());
    EXPECT_EQ(errors, "") << (from_menu ? "Beenden" : "close button");
  }
}

TEST_F(AppTest, ClosingWhileALoadRunsDropsItsResultAndTheEndJoinsItsWorker) {
  write_log(logs(), 1, 1);
  HeldReads reads;
  // Replaces Tk's message box with a procedure that notes its arguments. A box raised by the
  // dropped load would be recorded instead of holding up the test.
  tk->call({"proc", "tk_messageBox", "args", "lappend ::recorded_boxes $args; return ok"});
  // start() would not do here: it waits for the load to end, and the held read keeps it from
  // ending.
  app = std::make_unique<LinkwachtApp>(*tk, logs(), true);
  tk->call({"update"});
  ASSERT_TRUE(reads.wait_until_held(1));
  ASSERT_TRUE(app->loading());
  ::testing::internal::CaptureStderr();
  // The close button: the window goes at once, the read still runs.
  tk->call({tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
  EXPECT_FALSE(tk->alive());
  // Closing the window does not wait for the worker, which is still inside its read.
  EXPECT_EQ(tk->workers()->size(), 1u);
  app.reset();
  // As at the program's end: no more posts, then the join, which lasts as
  // long as the read.
  tk->close_posts();
  // join_workers() blocks this thread, so the release has to come from another one. The 100 ms let
  // the join begin while the read is still held.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    reads.release();
  });
  tk->join_workers();
  releaser.join();
  EXPECT_EQ(tk->workers()->size(), 0u);
  // A result posted in spite of close_posts() would come through the event loop now and show in
  // the checks below.
  pump(*tk, 50);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // The variable exists only if the replaced tk_messageBox ran. `info` is plain Tcl and still
  // answers without a window.
  EXPECT_EQ(tk->call({"info", "exists", "::recorded_boxes"}), "0");
}

TEST_F(AppTest, LogoAndIconComeFromTheAssetsAndAreLeftOutWhenMissingOrBroken) {
  start(dir.path());
  ASSERT_EQ(tk->call({"winfo", "exists", ".header.logo"}), "1");
  const std::string logo = tk->call({".header.logo", "cget", "-image"});
  EXPECT_EQ(tk->call({"image", "width", logo}), "48");
  EXPECT_EQ(detail::AppProbe::image_count(*app), 8u);  // seven icon sizes and the logo

  // The first pass has an empty assets folder, the second has files that are no images; both must
  // give the same window without pictures.
  for (const bool broken : {false, true}) {
    app.reset();
    tk.reset();
    const fs::path root = dir / (broken ? "kaputt" : "leer");
    fs::create_directories(root / "assets");
    if (broken) {
      write_bytes(root / "assets" / "logo-48.png", "kein Bild");
      // The length 6 is needed because the bytes contain zeros; a string built from the bare
      // literal would end at the first one.
      write_bytes(root / "assets" / "linkwacht-ridezivaza.ico", std::string("\0\0\1\0\1\0", 6) + "zu kurz");
    }
    // Set before the new interpreter and app are made, so that the images are looked for under
    // this root from the start.
    EnvVar resources("LINKWACHT_RESOURCE_ROOT", root.string());
    new_interp();
    start(dir.path());
    EXPECT_EQ(tk->call({"winfo", "exists", ".header.logo"}), "0");
    EXPECT_EQ(detail::AppProbe::image_count(*app), 0u);
    EXPECT_EQ(tk->call({".header.title", "cget", "-text"}), "Linkwacht Vizazerova");
  }
}

TEST_F(AppTest, FifoNamedLikeALogIsADataNoteAndNeverBlocksTheLoad) {
  write_log(logs(), 1);
  // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
  // here. A load that opened it would hang, and the 20 s limit in start() would fail the test.
  // write_log() runs first because mkfifo creates no folders.
  ASSERT_EQ(::mkfifo((logs() / "Linkwacht Log Rohr.txt").c_str(), 0600), 0);
  start(logs());
  const ParseResult& parsed = app->evaluation().parsed;
  EXPECT_EQ(parsed.files_read.size(), 1u);
  bool noted = false;
  for (const ParseWarning& note : parsed.warnings) {
    // Both must hold for the same note: the FIFO's name and the severity of an error.
    noted = noted || (note.source_file.filename() == "Linkwacht Log Rohr.txt" && note.severity == Severity::error);
  }
  EXPECT_TRUE(noted);
}

TEST_F(AppTest, WindowAnswersWhileALoadRunsAndANewerLoadSupersedesIt) {
  write_log(logs(), 1, 1);
  // Created before the app so that the hook is in place when the first load begins to read.
  HeldReads reads;
  app = std::make_unique<LinkwachtApp>(*tk, logs(), true);
  tk->call({"update"});
  ASSERT_TRUE(reads.wait_until_held(1));
  EXPECT_TRUE(app->loading());
  EXPECT_EQ(app->status_text(), "Daten werden geladen \xE2\x80\xA6");
  EXPECT_EQ(tk->call({".", "cget", "-cursor"}), "watch");
  EXPECT_EQ(tk->call({"winfo", "viewable", app->notebook()}), "1");

  // Tabs switch and Ctrl+O opens its dialog while the load runs.
  tk->call({app->notebook(), "select", 2});
  EXPECT_EQ(tk->call({app->notebook(), "index", "current"}), "2");
  bool dialog_seen = false;
  with_dialog([&] { tk->call({"event", "generate", app->notebook(), "<Control-o>"}); },
              [&] {
                if (tk->call({"winfo", "exists", ".__tk_choosedir"}) != "1") return false;
                // Recorded while the dialog is open, so it shows that the dialog appeared and that
                // the load was still running at that time.
                dialog_seen = app->loading();
                tk->call({".__tk_choosedir.contents.f2.cancel", "invoke"});
                return true;
              });
  EXPECT_TRUE(dialog_seen);

  // F5 starts a newer load while the first still reads; the older one's
  // result, arriving first, is dropped.
  write_log(logs(), 2, 3);
  tk->call({"event", "generate", app->notebook(), "<F5>"});
  EXPECT_TRUE(app->loading());
  // Lets go the reads of both loads, and those still to come.
  reads.release();
  ASSERT_TRUE(pump_until(*tk, [&] { return !app->loading(); }, 20000));
  // Two loads were started but one is counted as finished, so the older result was discarded, not
  // shown and then replaced.
  EXPECT_EQ(detail::AppProbe::loads_finished(*app), 1u);
  EXPECT_EQ(app->evaluation().parsed.files_read.size(), 2u);
  // 1 outage from the first log and 3 from the second. The older load began before the second log
  // was written.
  EXPECT_EQ(app->evaluation().parsed.outages.size(), 4u);
  EXPECT_EQ(tk->call({".", "cget", "-cursor"}), "");
  EXPECT_NE(app->status_text(), "Daten werden geladen \xE2\x80\xA6");
}

TEST_F(AppTest, FailedLoadIsAGermanMessageAndKeepsThePreviousResults) {
  write_log(logs(), 1, 2);
  start(logs());
  ASSERT_EQ(app->evaluation().parsed.outages.size(), 2u);
  write_log(logs(), 2, 1);
  // Makes the load itself fail at its first read; the files are sound, so a load that got through
  // would have 2 + 1 = 3 outages.
  detail::set_before_read_hook([](const fs::path&) { throw std::runtime_error("Lesefehler im Test"); });
  // Clears the hook even when an ASSERT leaves the test early; otherwise later tests would fail in
  // their reads as well.
  struct Unhook {
    ~Unhook() { detail::set_before_read_hook({}); }
  } unhook;
  // The box comes when the load ends, after F5 returned: the answering timer
  // must outlive the key press.
  std::string message;
  tk::Timer answer;
  // The function restarts the timer with itself, so it and `answer` must stay alive until the box
  // has been answered.
  std::function<void()> poll = [&] {
    if (tk->call({"winfo", "exists", ".__tk__messagebox"}) != "1") return answer.start(20, poll);
    message = tk->call({".__tk__messagebox.msg", "cget", "-text"});
    tk->call({".__tk__messagebox.ok", "invoke"});
  };
  answer.start(20, poll);
  tk->call({"event", "generate", app->notebook(), "<F5>"});
  // The message is noted before OK is pressed, so the text alone does not show that the load has
  // been wound up; both conditions are needed.
  ASSERT_TRUE(pump_until(*tk, [&] { return !message.empty() && !app->loading(); }, 20000));
  // A library's own text (here the hook's) follows a German reason as a detail.
  EXPECT_EQ(message, "Die Logdaten konnten nicht geladen werden:\nInterner Fehler (Detail: Lesefehler im Test)");
  // Still the 2 from the first load, not 3 and not 0: a failed load neither replaces nor empties
  // the evaluation.
  EXPECT_EQ(app->evaluation().parsed.outages.size(), 2u);
  EXPECT_FALSE(app->loading());
}

}  // namespace
}  // namespace linkwacht::testing
