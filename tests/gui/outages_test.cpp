// The outages tab in a real window: detail pane, wrap toggle and menu item,
// column chooser, and the export through Tk's own save dialog and boxes,
// with the written files read back.
#include <sys/stat.h>

#include "app_fixture.h"
#include "core/analytics.h"
#include "core/exports/exports.h"
#include "foundation/file_io.h"
#include "gui/tabs/outages.h"

namespace linkwacht::testing {
namespace {

// Drives the outages tab through the same Tk events and widgets a user would touch, then compares
// the table, the detail pane, the dialogs and the written files with exact texts. SetUp starts the
// application on a log with three outages, and tests that need other rows swap them in with show.
// A modal dialog blocks the call that opened it, so with_dialog takes two functions: one that
// triggers the dialog and one that is polled to answer it. Values with no public access are read
// through the probe classes.
class OutagesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    write_log(logs(), 5, 3);
    start(logs());
  }

  OutagesTab& tab() { return app->outages(); }
  SortableTable& table() { return *tab().table(); }

  // The update afterwards runs Tk's pending events and idle work, so a test can read rows and
  // widgets straight after this returns.
  void show(std::vector<Outage> outages) {
    tab().show_outages(std::make_shared<const std::vector<Outage>>(std::move(outages)));
    tk->call({"update"});
  }
  void show_loaded() { show(filter_outages(app->evaluation().parsed.outages)); }

  std::string detail(const char* key) { return detail::OutagesProbe::detail_vars(tab())[key].get(); }

  // Answers the next message box over `parent` with OK and returns its text.
  std::function<bool()> message_answer(std::string& message, std::string& icon, std::string parent = "") {
    // The box path is captured by value because parent is a local copy that is gone when the
    // returned function runs. The message and icon references still point at the caller's
    // variables, which must therefore outlive the function. It returns false until the box is on
    // screen, so it can be polled.
    return [&, box = parent + ".__tk__messagebox"] {
      if (tk->call({"winfo", "exists", box}) != "1") return false;
      if (tk->call({"winfo", "ismapped", box}) != "1") return false;
      // Text and icon have to be read before OK is invoked, because that closes the box and its
      // widgets go with it.
      message = tk->call({box + ".msg", "cget", "-text"});
      icon = tk->call({box + ".bitmap", "cget", "-image"});
      EXPECT_EQ(tk->call({"wm", "title", box}), "Linkwacht Vizazerova");
      tk->call({box + ".ok", "invoke"});
      return true;
    };
  }

  // Ctrl+E, the save dialog answered with `target` ("" cancels), then the
  // result box; returns the box's text ("" when none came).
  std::string export_through_dialog(const std::string& target) {
    bool dialog_seen = false;
    std::string message, icon;
    auto box = message_answer(message, icon);
    with_dialog(
        [&] {
          tk->call({"event", "generate", app->notebook(), "<Control-e>"});
          // The dialog's answer only starts the export; its result comes later through the event
          // loop. Pumping here keeps the loop running until the export has ended and the box has
          // been answered. After a cancel there is no result to wait for.
          if (!target.empty()) pump_until(*tk, [&] { return !detail::OutagesProbe::exporting(tab()) && !message.empty(); }, 10000);
        },
        [&] {
          // Works in two stages. Until the save dialog has been answered, a poll deals with that
          // dialog; from then on each poll goes to the result box.
          if (!dialog_seen) {
            if (tk->call({"winfo", "exists", ".__tk_filedialog"}) != "1") return false;
            // Existence alone is not enough: Tk withdraws its file dialog after use and keeps the
            // window, so a second export in the same test would find the old one before it is
            // shown again.
            if (tk->call({"winfo", "ismapped", ".__tk_filedialog"}) != "1") return false;
            dialog_seen = true;
            EXPECT_EQ(tk->call({"wm", "title", ".__tk_filedialog"}), "Gefilterte Ausfalldaten exportieren");
            EXPECT_EQ(tk->call({".__tk_filedialog.contents.f2.ent", "get"}), "Linkwacht-Ausfaelle.csv");
            if (target.empty()) {
              tk->call({".__tk_filedialog.contents.f2.cancel", "invoke"});
              return true;
            }
            tk->call({".__tk_filedialog.contents.f2.ent", "delete", 0, "end"});
            tk->call({".__tk_filedialog.contents.f2.ent", "insert", 0, target});
            tk->call({".__tk_filedialog.contents.f2.ok", "invoke"});
            // False keeps the polling alive, since the result box still has to be answered. The
            // cancel branch returns true because no box follows it.
            return false;
          }
          return box();
        });
    EXPECT_TRUE(dialog_seen);
    return message;
  }
};

TEST_F(OutagesTest, DetailPaneShowsTheSelectedOutageAndKeepsItAfterSorting) {
  Outage with_router;
  with_router.start = make_datetime(2024, 3, 5, 9, 10);
  with_router.duration_seconds = 45;
  with_router.cause = Cause::lan;
  with_router.router_ip = "192.168.1.1";
  // A latency of zero is a measured value and must appear as "0 ms", not as a missing one.
  with_router.router_latency_ms = 0;
  with_router.source_file = logs() / "Linkwacht Log 2024-03-5.txt";
  Outage bare;
  // 93784 seconds, shown as 26:03:04: hours run on past 24 and do not turn into days. With no
  // start set, both start and end read "Unbekannt".
  bare.duration_seconds = 26 * 3600 + 3 * 60 + 4;
  bare.router_latency_ms = 7;
  show({with_router, bare});
  // Nothing is selected yet, so the pane holds its en dash placeholder.
  EXPECT_EQ(detail("start"), "\xE2\x80\x93");

  struct Case {
    std::size_t row;
    const char *start, *end, *duration, *cause, *router, *source, *note;
  } cases[] = {
      {0, "05.03.2024 09:10:00", "05.03.2024 09:10:45", "0:00:45", "Lokales Netzwerk", "192.168.1.1 \xC2\xB7 0 ms",
       "Linkwacht Log 2024-03-5.txt", "Kein Hinweis"},
      {1, "Unbekannt", "Unbekannt", "26:03:04", "Nicht bestimmbar", "\xE2\x80\x93 \xC2\xB7 7 ms", "\xE2\x80\x93",
       "Kein Hinweis"},
  };
  for (const Case& c : cases) {
    // Two past the start of the row's range, so that the click falls inside this row and not on
    // its edge.
    table()._body_click(table().row_range(c.row).first + 2);
    EXPECT_EQ(detail("start"), c.start);
    EXPECT_EQ(detail("end"), c.end);
    EXPECT_EQ(detail("duration"), c.duration);
    EXPECT_EQ(detail("cause"), c.cause);
    EXPECT_EQ(detail("router"), c.router);
    EXPECT_EQ(detail("source"), c.source);
    EXPECT_EQ(detail("note"), c.note);
  }
  // A heading press clears the highlight, not the pane.
  table()._header_press(20);
  EXPECT_FALSE(table().selected_index());
  EXPECT_EQ(detail("duration"), "26:03:04");
  // New rows clear both.
  show_loaded();
  EXPECT_EQ(detail("duration"), "\xE2\x80\x93");
}

TEST_F(OutagesTest, TimesSortChronologicallyDurationsBySecondsOtherColumnsByTheirValueKinds) {
  // Each outage is named by its data note, so the order shows which row went where.
  auto outage = [](const char* name, std::optional<DateTime> start, std::int64_t seconds,
                   std::optional<std::int64_t> latency) {
    Outage o;
    o.start = start;
    o.duration_seconds = seconds;
    o.router_latency_ms = latency;
    o.data_note = name;
    return o;
  };
  // The computed ends are 15.12.2023 18:00 for a, 02.01.2024 10:00 for b and 02.01.2024 12:00 for
  // f (31.12. 20:00 plus 40 hours), so b and f swap places between "Start" and "Ende". Passing f
  // before e makes input order differ from name order, which shows how ties are settled.
  show({
      outage("a", make_datetime(2023, 12, 15, 8), 10 * 3600, 12),
      outage("b", make_datetime(2024, 1, 2, 8), 2 * 3600, std::nullopt),
      outage("c", std::nullopt, 5, 3),
      // Starts before b and ends after it.
      outage("f", make_datetime(2023, 12, 31, 20), 40 * 3600, std::nullopt),
      outage("e", std::nullopt, 5, std::nullopt),
  });
  auto column = [&](const char* key) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < table().row_count(); ++i) texts.push_back(table().display_text(i, key));
    return texts;
  };
  using Texts = std::vector<std::string>;
  struct Case {
    const char* key;
    bool descending;
    Texts order;
  } cases[] = {
      // No start (so no end either) first when ascending, last when descending;
      // c and e stay in input order both ways.
      {"Start", false, {"c", "e", "a", "f", "b"}},
      {"Start", true, {"b", "f", "a", "c", "e"}},
      {"Ende", false, {"c", "e", "a", "b", "f"}},
      {"Ende", true, {"f", "b", "a", "c", "e"}},
      {"Dauer", false, {"c", "e", "b", "a", "f"}},
      {"Dauer", true, {"f", "a", "b", "c", "e"}},
      {"Dauer_Sekunden", false, {"c", "e", "b", "a", "f"}},
      {"Dauer_Sekunden", true, {"f", "a", "b", "c", "e"}},
      // Latencies by value, then the empty cells.
      {"Router_Latenz_ms", false, {"c", "a", "b", "f", "e"}},
      {"Router_Latenz_ms", true, {"b", "f", "e", "a", "c"}},
      {"Datenhinweis", false, {"a", "b", "c", "e", "f"}},
  };
  for (const Case& c : cases) {
    table().sort_by(c.key);
    // Relies on a repeated sort_by with the same key turning the direction round, so one extra
    // call is enough to reach the wanted one.
    if (table().sort_reverse() != c.descending) table().sort_by(c.key);
    EXPECT_EQ(column("Datenhinweis"), c.order) << c.key << (c.descending ? " descending" : " ascending");
  }
  // The shown texts stay as they were: the day-first dates and unpadded hours
  // that sort wrongly as texts.
  table().sort_by("Start");
  if (table().sort_reverse()) table().sort_by("Start");
  EXPECT_EQ(column("Start"),
            (Texts{"", "", "15.12.2023 08:00:00", "31.12.2023 20:00:00", "02.01.2024 08:00:00"}));
  // There is no direction check here, so a newly chosen column has to begin ascending. Compared as
  // text, "10:00:00" would come before "2:00:00".
  table().sort_by("Dauer");
  EXPECT_EQ(column("Dauer"), (Texts{"0:00:05", "0:00:05", "2:00:00", "10:00:00", "40:00:00"}));
  table().sort_by("Ende");
  EXPECT_EQ(column("Ende"),
            (Texts{"", "", "15.12.2023 18:00:00", "02.01.2024 10:00:00", "02.01.2024 12:00:00"}));
}

TEST_F(OutagesTest, WrapButtonAndMenuItemStayInStep) {
  ASSERT_TRUE(table().wrap_enabled());
  tab()._toggle_wrap();
  EXPECT_FALSE(table().wrap_enabled());
  EXPECT_FALSE(app->wrap_enabled());
  // The menu item flips the variable, then calls _set_wrap: twice returns to the start.
  for (int i = 0; i < 2; ++i) tk->call({".menubar.view", "invoke", "Zeilenumbruch in der Tabelle"});
  // Two flips must end where the button left the state, at off. Had the menu's variable stayed on
  // when the button was used, the first flip would set it to off and the second would switch
  // wrapping on.
  EXPECT_FALSE(table().wrap_enabled());
  tk->call({".menubar.view", "invoke", "Zeilenumbruch in der Tabelle"});
  EXPECT_TRUE(table().wrap_enabled());
  EXPECT_TRUE(app->wrap_enabled());
}

TEST_F(OutagesTest, HeadingsAreWholeAndApartAtTheStartWidths) {
  // "Sekunden" ended up right-aligned over "Dauer" in its 80-pixel column.
  show_loaded();
  const std::vector<std::string> titles = {"Start",   "Ende",      "Dauer",      "Sekunden",    "Ursache",
                                           "Router",  "Router ms", "Quelldatei", "Datenhinweis"};
  std::vector<std::string> shown;
  int left = 0;
  std::size_t k = 0;
  // The canvas lists its items from the lowest upwards, which is creation order unless items are
  // restacked. The texts are therefore expected from left to right, matching the boundaries that k
  // walks through; other item types are skipped.
  for (const tk::Obj& id : tk->call_obj({table().header(), "find", "all"}).elements()) {
    if (tk->call({table().header(), "type", id}) != "text") continue;
    shown.push_back(tk->call({table().header(), "itemcget", id, "-text"}));
    ASSERT_LT(k, detail::TableProbe::header_boundaries(table()).size());
    const int right = detail::TableProbe::header_boundaries(table())[k++].first;
    const auto box = tk->call_obj({table().header(), "bbox", id}).elements();
    ASSERT_EQ(box.size(), 4u);
    // Inside the column, clear of both edges.
    EXPECT_GT(box[0].to_int(), left) << shown.back();
    EXPECT_LT(box[2].to_int(), right) << shown.back();
    left = right;
  }
  // The loop only checks headings it finds, so this comparison is what notices a missing, extra or
  // reordered one.
  EXPECT_EQ(shown, titles);
}

TEST_F(OutagesTest, ColumnChooserRefusesToHideEveryColumnAndAppliesOtherwise) {
  show_loaded();
  tk->call({".menubar.view", "invoke", "Spalten ausw\xC3\xA4hlen \xE2\x80\xA6"});
  tk->call({"update"});
  ASSERT_TRUE(detail::OutagesProbe::column_dialog(tab()));
  const std::string dialog = *detail::OutagesProbe::column_dialog(tab());
  EXPECT_EQ(tk->call({"wm", "title", dialog}), "Tabellenspalten ausw\xC3\xA4hlen");
  EXPECT_EQ(tk->call({"grab", "current"}), dialog);
  // Invoking a check button flips it, so only the selected ones are invoked; otherwise hidden
  // columns would be switched on.
  for (int i = 0; i < 9; ++i) {
    const std::string check = dialog + ".content.check" + std::to_string(i);
    if (tk->call({check, "instate", "selected"}) == "1") tk->call({check, "invoke"});
  }
  std::string message, icon;
  // The warning belongs to the chooser, not the main window, so its path starts with the dialog's.
  with_dialog([&] { tk->call({dialog + ".content.buttons.apply", "invoke"}); }, message_answer(message, icon, dialog));
  EXPECT_EQ(message, "Mindestens eine Spalte muss sichtbar bleiben.");
  EXPECT_EQ(icon, "::tk::icons::warning");
  // The refusal leaves the chooser open and the table untouched: ticks take effect only when they
  // are applied successfully.
  EXPECT_TRUE(detail::OutagesProbe::column_dialog(tab()));
  for (const auto& column : table().columns()) EXPECT_TRUE(column.visible);

  tk->call({dialog + ".content.check1", "invoke"});  // "Ende" on again
  tk->call({dialog + ".content.buttons.apply", "invoke"});
  tk->call({"update"});
  EXPECT_FALSE(detail::OutagesProbe::column_dialog(tab()));
  EXPECT_EQ(tk->call({"winfo", "exists", dialog}), "0");
  ASSERT_EQ(table().visible_columns().size(), 1u);
  EXPECT_EQ(table().columns()[table().visible_columns()[0]].key, "Ende");

  // Cancel changes nothing.
  tab()._choose_columns();
  tk->call({*detail::OutagesProbe::column_dialog(tab()) + ".content.check0", "invoke"});
  tk->call({*detail::OutagesProbe::column_dialog(tab()) + ".content.buttons.cancel", "invoke"});
  tk->call({"update"});
  EXPECT_EQ(table().visible_columns().size(), 1u);
}

TEST_F(OutagesTest, ExportWithoutOutagesShowsOnlyTheNote) {
  show({});
  std::string message, icon;
  with_dialog([&] { tk->call({"event", "generate", app->notebook(), "<Control-e>"}); }, message_answer(message, icon));
  EXPECT_EQ(message, "Im aktuellen Filter gibt es keine Ausf\xC3\xA4lle.");
  // Checked after the note is answered: the save dialog must not have been created at all.
  EXPECT_EQ(tk->call({"winfo", "exists", ".__tk_filedialog"}), "0");
}

TEST_F(OutagesTest, ExportWritesTheFilteredOutagesInFilterOrderWhateverTheTableShows) {
  show_loaded();
  ASSERT_EQ(table().row_count(), 3u);
  table().sort_by("Start");
  table().sort_by("Start");  // descending on screen
  // Sorting and hiding change only the view. The file below still has all nine columns, including
  // "Start", with the earliest outage first.
  table().columns()[0].visible = false;
  const fs::path target = dir / "out" / "Ausf\xC3\xA4lle.csv";
  fs::create_directories(target.parent_path());
  const std::string message = export_through_dialog(target.string());
  EXPECT_EQ(message, "Export gespeichert:\n" + target.string());
  const std::string bytes = read_bytes(target);
  // The expected bytes begin with the UTF-8 byte order mark and use CRLF line ends. Each row
  // closes with a semicolon because its last field, the data note, is empty.
  EXPECT_EQ(bytes,
            "\xEF\xBB\xBFStart;Ende;Dauer;Dauer_Sekunden;Ursache;Router_IP;Router_Latenz_ms;Quelldatei;Datenhinweis\r\n"
            "05.03.2024 09:10:00;05.03.2024 09:10:45;0:00:45;45;Internet/Provider;192.168.1.1;3;Linkwacht Log 2024-03-5.txt;\r\n"
            "05.03.2024 09:11:00;05.03.2024 09:11:45;0:00:45;45;Internet/Provider;192.168.1.1;3;Linkwacht Log 2024-03-5.txt;\r\n"
            "05.03.2024 09:12:00;05.03.2024 09:12:45;0:00:45;45;Internet/Provider;192.168.1.1;3;Linkwacht Log 2024-03-5.txt;\r\n");
  // A cancelled dialog writes nothing and shows nothing.
  EXPECT_EQ(export_through_dialog(""), "");
}

TEST_F(OutagesTest, FailedExportsSayWhyAndLeaveNothingBehind) {
  const fs::path locked = dir / "gesperrt";
  fs::create_directories(locked);
  // Root may write anywhere: the read-only case needs an ordinary user.
  const bool can_lock = ::geteuid() != 0;
  if (can_lock) ::chmod(locked.c_str(), 0555);
  struct Case {
    std::size_t outages;
    fs::path target;
    const char* starts;
  } cases[] = {
      {XLS_MAX_OUTAGES + 1, dir / "viele.xls",
       "Export fehlgeschlagen:\nValueError: Das Excel-97-2003-Format fasst h\xC3\xB6" "chstens 65.535 Ausf\xC3\xA4lle"},
      {2, dir / "Ausfaelle.pdf", "Export fehlgeschlagen:\nValueError: Nicht unterst\xC3\xBCtztes Exportformat: .pdf"},
      {2, locked / "a.csv", "Export fehlgeschlagen:\nOSError: "},
  };
  for (const Case& c : cases) {
    if (c.target.parent_path() == locked && !can_lock) continue;
    Outage outage = app->evaluation().parsed.outages.at(0);
    show(std::vector<Outage>(c.outages, outage));
    const std::string message = export_through_dialog(c.target.string());
    // Compares only the beginning, since the rest of an operating system error can differ between
    // systems.
    EXPECT_EQ(message.rfind(c.starts, 0), 0u) << message;
    EXPECT_FALSE(fs::exists(c.target)) << c.target;
  }
  if (can_lock) {
    // Checks the whole folder, so a leftover under another name, such as a temporary file, would
    // be noticed too.
    EXPECT_TRUE(fs::is_empty(locked));
    ::chmod(locked.c_str(), 0755);
  }
}

TEST_F(OutagesTest, ClosingWhileAnExportRunsFinishesItsFileAndDropsItsBox) {
  const fs::path out = dir / "export";
  fs::create_directories(out);
  const Outage outage = app->evaluation().parsed.outages.at(0);
  // This many rows keep the export busy long enough for the window to be closed while it runs.
  show(std::vector<Outage>(200000, outage));
  // Replaces Tk's message box with a recorder. The variable comes into being with the first
  // lappend, so its absence at the end proves that no box was requested.
  tk->call({"proc", "tk_messageBox", "args", "lappend ::recorded_boxes $args; return ok"});
  // Through Ctrl+E and the save dialog; the close button follows before the
  // event loop can hand over the export's result.
  bool dialog_seen = false;
  // export_through_dialog would wait for the export to finish, so the dialog is answered here
  // directly and control returns while the worker is still busy.
  with_dialog([&] { tk->call({"event", "generate", app->notebook(), "<Control-e>"}); },
              [&] {
                if (tk->call({"winfo", "ismapped", ".__tk_filedialog"}) != "1") return false;
                dialog_seen = true;
                tk->call({".__tk_filedialog.contents.f2.ent", "delete", 0, "end"});
                tk->call({".__tk_filedialog.contents.f2.ent", "insert", 0, (out / "alle.csv").string()});
                tk->call({".__tk_filedialog.contents.f2.ok", "invoke"});
                return true;
              });
  ASSERT_TRUE(dialog_seen);
  ASSERT_TRUE(detail::OutagesProbe::exporting(tab()));
  // Asks Tk for the command registered for the close button and runs it, taking the same path as a
  // click on that button.
  tk->call({tk->call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
  EXPECT_FALSE(tk->alive());
  app.reset();
  tk->close_posts();
  // The file may be read only after the workers have been joined; before that it could still be
  // incomplete.
  tk->join_workers();
  // The whole file, the same as one written without a window, and nothing else.
  const fs::path reference = dir / "reference.csv";
  export_rows(reference, OutageRows(std::make_shared<const std::vector<Outage>>(200000, outage)));
  EXPECT_EQ(read_bytes(out / "alle.csv"), read_bytes(reference));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out)) ++files;
  EXPECT_EQ(files, 1u);
  // Gives a late result the chance to surface before the recorder is checked.
  pump(*tk, 50);
  EXPECT_EQ(tk->call({"info", "exists", "::recorded_boxes"}), "0");
}

}  // namespace
}  // namespace linkwacht::testing
