// The data quality tab on a real window: filling from a load, the two-key
// sorting through the headings' own commands, and the heading tooltips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "gui/tabs/quality.h"

namespace linkwacht::testing {
namespace {

// Checks the notes list of the data quality tab by reading it back from the Tk widget, so the
// assertions cover what is displayed and not the tab's own data. Each test calls start() before it
// uses the helpers, which reach the tab through the running app. Notes get into the list either
// from log files written to logs() and loaded, or from hand-built ones passed to show_warnings,
// which fixes their order, line and severity. The tests then run heading commands, select a row or
// generate mouse events, and compare rows, arrows, widths and tooltip state.
class QualityTest : public AppTest {
 protected:
  QualityTab& tab() { return app->quality(); }
  const std::string& tree() { return tab().warning_tree(); }

  // Every shown row as "severity|file|line|message", in display order.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const tk::Obj& item : tk->call_obj({tree(), "children", ""}).elements()) {
      std::string row;
      // An empty cell still gets its separator, so a note without a line number reads
      // "Info|a.txt||Hinweis". Only an empty first cell would lose it.
      for (const tk::Obj& cell : tk->call_obj({tree(), "item", item, "-values"}).elements()) {
        row += (row.empty() ? "" : "|") + cell.str();
      }
      out.push_back(row);
    }
    return out;
  }
  // Cells of one column from top to bottom, counted from 0: severity, file, line, message. An
  // index past the last value throws from at() instead of returning something wrong.
  std::vector<std::string> column(int index) {
    std::vector<std::string> out;
    for (const tk::Obj& item : tk->call_obj({tree(), "children", ""}).elements()) {
      out.push_back(tk->call_obj({tree(), "item", item, "-values"}).elements().at(index).str());
    }
    return out;
  }
  // Clicks a heading the way Tk does: runs its -command.
  void click(const std::string& key) { tk->call({tk->call({tree(), "heading", key, "-command"})}); }
  std::string heading(const std::string& key) { return tk->call({tree(), "heading", key, "-text"}); }

  // The file gets a folder in front, while the expected cells hold the bare name, so the tests
  // also cover the shortening to the file name.
  static ParseWarning note(Severity severity, const std::string& file, std::optional<std::int64_t> line,
                           const std::string& message = "Hinweis") {
    ParseWarning w;
    w.source_file = "/logs/" + file;
    w.line_number = line;
    w.severity = severity;
    w.message = message;
    return w;
  }
};

TEST_F(QualityTest, ListsEveryNoteOfTheLoadInWarningOrder) {
  write_bytes(logs() / "Linkwacht Log 2024-03-01.txt", "   \n");
  write_bytes(logs() / "Linkwacht Log 2024-03-02.txt",
              "02.03.2024 08:00:00 Log Start\n31.02.2024 09:00:00 0:00:10\n0:00:05\n");
  set_mtime(logs() / "Linkwacht Log 2024-03-01.txt", 1'700'000'000);
  set_mtime(logs() / "Linkwacht Log 2024-03-02.txt", 1'700'000'100);
  start(logs());
  // The note about the whole second file comes after its numbered ones, although its line cell is
  // empty: load order is not the order a click on "Zeile" gives.
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        "Info|Linkwacht Log 2024-03-01.txt||Leere Protokolldatei",
                        "Warnung|Linkwacht Log 2024-03-02.txt|2|Ausfallzeile konnte nicht gelesen werden",
                        "Warnung|Linkwacht Log 2024-03-02.txt|3|Ausfalldauer ohne Startzeit im Originalprotokoll",
                        "Info|Linkwacht Log 2024-03-02.txt||Protokollende fehlt; Sitzung war noch aktiv oder wurde "
                        "unterbrochen",
                    }));
  EXPECT_EQ(tk->call({tree(), "cget", "-show"}), "headings");
  EXPECT_EQ(tk->call({tree(), "cget", "-selectmode"}), "browse");
  EXPECT_EQ(heading("severity") + heading("file") + heading("line") + heading("message"), "StufeDateiZeileHinweis");
  EXPECT_EQ(tk->call({tree(), "column", "line", "-anchor"}), "e");
  EXPECT_EQ(tk->call({tree(), "column", "message", "-stretch"}), "1");

  // A folder that is gone: one error about the folder, named by its own name.
  fs::remove_all(logs());
  reload_by([&] { app->_load_data(); });
  EXPECT_EQ(rows(), std::vector<std::string>{"Fehler|Logs||Logordner existiert nicht"});

  // A name wider than the column in the font at hand widens it, so nothing is cut off.
  const std::string wide = "Linkwacht Log 2024-03-02 08-00-00 mit sehr langem Zusatz im Namen.txt";
  tab().show_warnings({ParseWarning{logs() / wide, "Leere Protokolldatei", std::nullopt, "", Severity::info}});
  const long long needed = tk->call_int({"font", "measure", tk->call({"ttk::style", "lookup", "Treeview", "-font"}), wide});
  // Guards the next check: in a font where this name came out short, the column could be wide
  // enough without having been widened.
  EXPECT_GT(needed, 250);
  EXPECT_GE(tk->call_int({tree(), "column", "file", "-width"}), needed);
}

// At 920 px no message is cut inside its column or the panel: the column is
// as wide as its longest message, the usual ones fit the list without
// scrolling, and the chosen note stands in full, wrapped between words,
// below the list; the explanation above wraps at the panel's width.
TEST_F(QualityTest, MessagesStayWholeInTheSmallestWindow) {
  write_log(logs(), 1);
  start(logs());
  // Tk gives real sizes only to widgets that are laid out, so the tab has to be in front and the
  // events processed before any width is read.
  tk->call({".notebook", "select", tab().page()});
  tk->call({"wm", "geometry", ".", "920x650"});
  tk->call({"update"});
  pump(*tk, 150);
  const std::string panel = tab().page() + ".panel";
  const std::string font = tk->call({"ttk::style", "lookup", "Treeview", "-font"});
  const auto measure = [&](const std::string& text) { return tk->call_int({"font", "measure", font, text}); };
  const auto columns_width = [&] {
    long long sum = 0;
    for (const char* key : {"severity", "file", "line", "message"}) sum += tk->call_int({tree(), "column", key, "-width"});
    return sum;
  };
  const std::string usual = "Protokollende fehlt; Sitzung war noch aktiv oder wurde unterbrochen";
  tab().show_warnings({note(Severity::info, "Linkwacht Log 2026-11-11 09-00-23.txt", std::nullopt, usual),
                       note(Severity::warning, "Linkwacht Log 2026-11-16 08-56-07.txt", 10,
                            "Ausfalldauer ohne Startzeit im Originalprotokoll")});
  tk->call({"update"});
  pump(*tk, 100);
  EXPECT_GE(tk->call_int({tree(), "column", "message", "-width"}), measure(usual));
  // Columns that together are no wider than the list leave nothing to scroll sideways.
  EXPECT_LE(columns_width(), tk->call_int({"winfo", "width", tree()}));
  // "winfo manager" is empty for a widget that no geometry manager has placed, which means the
  // scrollbar is not merely idle but taken out of the layout.
  EXPECT_EQ(tk->call({"winfo", "manager", tab().warning_xscrollbar()}), "") << tk->call({tree(), "xview"});
  const std::string explanation = panel + ".explanation";
  // A label that gets less width than it requests is cut off, so the actual width must reach the
  // requested one.
  EXPECT_GE(tk->call_int({"winfo", "width", explanation}), tk->call_int({"winfo", "reqwidth", explanation}));

  const std::string longest =
      "Die Logdatei konnte nicht gelesen werden: Eintrag mit dem Namen einer Protokolldatei ist keine reguläre "
      "Datei und wurde übersprungen";
  tab().show_warnings({note(Severity::info, "a.txt", std::nullopt, usual),
                       note(Severity::error, "Linkwacht Log 2024-03-01.txt", 7, longest)});
  tk->call({"update"});
  pump(*tk, 100);
  EXPECT_GE(tk->call_int({tree(), "column", "message", "-width"}), measure(longest));
  EXPECT_EQ(tk->call({tab().detail_label(), "cget", "-text"}), "");
  const tk::Obj second = tk->call_obj({tree(), "children", ""}).elements().at(1);
  // Tk reports a changed selection through a virtual event, so the detail text is read only after
  // the event loop has run.
  tk->call({tree(), "selection", "set", second});
  tk->call({"update"});
  pump(*tk, 100);
  const std::string detail = tab().detail_label();
  EXPECT_EQ(tk->call({detail, "cget", "-text"}), "Linkwacht Log 2024-03-01.txt, Zeile 7: " + longest);
  EXPECT_GE(tk->call_int({"winfo", "width", detail}), tk->call_int({"winfo", "reqwidth", detail}));
  // The label's right edge, x plus width, must stay inside the panel; a label of full width could
  // still stick out.
  EXPECT_LE(tk->call_int({"winfo", "x", detail}) + tk->call_int({"winfo", "width", detail}),
            tk->call_int({"winfo", "width", panel}));
  EXPECT_EQ(tk->call({"winfo", "ismapped", detail}), "1");
  // A new load clears it.
  tab().show_warnings({note(Severity::info, "a.txt", std::nullopt, usual)});
  // Read without running the event loop first: show_warnings itself has to clear the text.
  EXPECT_EQ(tk->call({detail, "cget", "-text"}), "");
}

TEST_F(QualityTest, SortsByLineNumberWithEmptyCellsAfterThemAscendingAndBeforeThemDescending) {
  start(dir.path());
  tab().show_warnings({note(Severity::warning, "a.txt", 10), note(Severity::info, "b.txt", std::nullopt),
                       note(Severity::warning, "c.txt", 9), note(Severity::error, "d.txt", 0),
                       note(Severity::info, "e.txt", 100)});
  EXPECT_EQ(column(2), (std::vector<std::string>{"10", "", "9", "", "100"})) << "line 0 counts as none";
  click("line");
  // The numbers compare as numbers: 9, 10, 100, where text order would give 10, 100, 9. The two
  // empty cells follow in the order they came, b before d.
  EXPECT_EQ(column(1), (std::vector<std::string>{"c.txt", "a.txt", "e.txt", "b.txt", "d.txt"}));
  EXPECT_EQ(heading("line"), "Zeile \xE2\x96\xB2");
  click("line");
  // Not the ascending list read backwards: b still stands before d, so the sort must reverse the
  // comparison and not the finished list.
  EXPECT_EQ(column(1), (std::vector<std::string>{"b.txt", "d.txt", "e.txt", "a.txt", "c.txt"}))
      << "descending, and still stable among the empty cells";
  EXPECT_EQ(heading("line"), "Zeile \xE2\x96\xBC");
  EXPECT_EQ(heading("severity"), "Stufe");
}

TEST_F(QualityTest, SortsBySeverityLabelKeepingAnEarlierSortAsTieBreak) {
  start(dir.path());
  tab().show_warnings({note(Severity::warning, "w2.txt", 2), note(Severity::info, "i3.txt", 3),
                       note(Severity::error, "e5.txt", 5), note(Severity::warning, "w1.txt", 1),
                       note(Severity::info, "i1.txt", 1), note(Severity::error, "e2.txt", 2)});
  click("line");
  click("severity");
  // The click on "Zeile" leaves w1, i1, w2, e2, i3, e5. The stable sort by label, Fehler before
  // Info before Warnung, then keeps e2 before e5, i1 before i3 and w1 before w2.
  EXPECT_EQ(column(1), (std::vector<std::string>{"e2.txt", "e5.txt", "i1.txt", "i3.txt", "w1.txt", "w2.txt"}));
  EXPECT_EQ(heading("severity"), "Stufe \xE2\x96\xB2");
  EXPECT_EQ(heading("line"), "Zeile") << "only the sort column shows an arrow";
  click("severity");
  EXPECT_EQ(column(0), (std::vector<std::string>{"Warnung", "Warnung", "Info", "Info", "Fehler", "Fehler"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"w1.txt", "w2.txt", "i1.txt", "i3.txt", "e2.txt", "e5.txt"}))
      << "descending keeps the line order within each severity";

  // Text columns compare after full case folding: "STRASSE" equals "straße".
  tab().show_warnings({note(Severity::info, "b", 1, "Zweite"), note(Severity::info, "a", 1, "stra\xC3\x9F" "e"),
                       note(Severity::info, "c", 1, "STRASSE"), note(Severity::info, "d", 1, "\xC3\xA4" "rger")});
  click("message");
  // "a" and "c" are equal once folded to "strasse" and keep their order. "ärger" comes after
  // "Zweite", so the order goes by character code and not by German dictionary rules.
  EXPECT_EQ(column(1), (std::vector<std::string>{"a", "c", "b", "d"}));
}

TEST_F(QualityTest, AReloadComesInWarningOrderAndTheNextClickReversesTheShownArrow) {
  write_log(logs(), 1);
  write_bytes(logs() / "Linkwacht Log 2024-03-02.txt", "");
  set_mtime(logs() / "Linkwacht Log 2024-03-1.txt", 1'700'000'000);
  set_mtime(logs() / "Linkwacht Log 2024-03-02.txt", 1'700'000'100);
  start(logs());
  click("file");
  click("file");
  EXPECT_EQ(heading("file"), "Datei \xE2\x96\xBC");
  write_bytes(logs() / "Linkwacht Log 2024-03-03.txt", "");
  set_mtime(logs() / "Linkwacht Log 2024-03-03.txt", 1'700'000'200);
  reload_by([&] { app->_load_data(); });
  // Descending by name would put 03-03 first. The reload shows its own order and does not apply
  // the sort that the arrow still names.
  EXPECT_EQ(column(1), (std::vector<std::string>{"Linkwacht Log 2024-03-02.txt", "Linkwacht Log 2024-03-03.txt"}));
  EXPECT_EQ(heading("file"), "Datei \xE2\x96\xBC") << "the arrow stays";
  click("file");
  EXPECT_EQ(heading("file"), "Datei \xE2\x96\xB2");
  // The click turns the arrow that was shown, descending to ascending. This order equals the one
  // before the click, so the arrow is what proves the change.
  EXPECT_EQ(column(1), (std::vector<std::string>{"Linkwacht Log 2024-03-02.txt", "Linkwacht Log 2024-03-03.txt"}));

  // With no notes at all the headings still sort.
  tab().show_warnings({});
  click("message");
  EXPECT_EQ(heading("message"), "Hinweis \xE2\x96\xB2");
  EXPECT_TRUE(rows().empty());
}

TEST_F(QualityTest, HeadingTooltipAfterTheDelayAndGoneAtOnceInTheRows) {
  start(dir.path());
  tab().show_warnings({note(Severity::info, "a.txt", 1), note(Severity::info, "b.txt", 2)});
  tk->call({app->notebook(), "select", tab().page()});
  show_root(1260, 820);
  // The X server may still be laying the window out on a busy machine.
  ASSERT_TRUE(pump_until(*tk, [&] { return tk->call_int({"winfo", "width", tree()}) > 900; }, 5000));
  tk->call({"update"});  // the tree list lays out its headings when idle
  auto motion = [&](int x, int y) {
    tk->call({"event", "generate", tree(), "<Motion>", "-x", x, "-y", y});
    // Runs idle callbacks but no timers, so the tooltip delay cannot run out here and the pending
    // state can be checked reliably right after a movement.
    tk->call({"update", "idletasks"});
  };
  const int heading_y = 8;
  // The third column ("Zeile") starts after the first two.
  const int line_x = static_cast<int>(tk->call_int({tree(), "column", "severity", "-width"}) +
                                      tk->call_int({tree(), "column", "file", "-width"}));
  motion(line_x + 20, heading_y);
  EXPECT_EQ(tab().warning_hover_column(), "line");
  EXPECT_TRUE(tab().header_tip_pending());
  // The tooltip's timer fires only while events are processed, so the test pumps until the window
  // exists, with a generous limit for slow machines.
  ASSERT_TRUE(pump_until(*tk, [&] { return tab().warning_header_tip().window().has_value(); }, 3000));
  const std::string tip = *tab().warning_header_tip().window();
  EXPECT_EQ(tk->call({tip + ".text", "cget", "-text"}),
            "Zeilennummer im Originalprotokoll, falls bekannt.\nKlicken: auf- oder absteigend sortieren.");

  // Moving within the same heading keeps the shown tooltip.
  motion(line_x + 30, heading_y);
  EXPECT_TRUE(tab().warning_header_tip().window().has_value());

  // Into the rows: hidden at once.
  motion(line_x + 30, 60);
  // Nothing is pumped between the movement and this check, so the hiding must happen in the motion
  // handler itself and not in a later timer.
  EXPECT_FALSE(tab().warning_header_tip().window().has_value());
  EXPECT_EQ(tab().warning_hover_column(), "");

  // A pending tooltip is cancelled the same way.
  motion(20, heading_y);
  EXPECT_EQ(tab().warning_hover_column(), "severity");
  EXPECT_TRUE(tab().header_tip_pending());
  motion(20, 60);
  EXPECT_FALSE(tab().header_tip_pending());
  // Waits past the full delay, so a timer that was only forgotten and not cancelled would still
  // open its window and fail the next check.
  pump(*tk, QualityTab::HEADER_TIP_DELAY_MS + 200);
  EXPECT_FALSE(tab().warning_header_tip().window().has_value());

  // Another heading replaces the pending column; leaving the list hides it too.
  motion(20, heading_y);
  // Relies on x = 105 lying in the second column; a much wider severity column would make the next
  // check see "severity" instead.
  motion(85 + 20, heading_y);
  EXPECT_EQ(tab().warning_hover_column(), "file");
  tk->call({"event", "generate", tree(), "<Leave>"});
  EXPECT_FALSE(tab().header_tip_pending());
  EXPECT_EQ(tab().warning_hover_column(), "");
}

}  // namespace
}  // namespace linkwacht::testing
