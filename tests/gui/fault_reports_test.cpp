// The fault report tab on a real window: reports added, edited and deleted
// through the dialog and Tk's own message boxes, the German refusals, the
// fee, the day table of a folder with days of complete outage, the store
// written and read back, a damaged store told once and kept, and the law's
// link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/fault_reports.h"
#include "core/views/compensation.h"
#include "foundation/file_io.h"
#include "gui/tabs/fault_report_dialog.h"
#include "gui/tabs/fault_reports.h"
#include "gui/tabs/outages.h"
#include "gui/tabs/overview.h"

namespace linkwacht::testing {
namespace {

// One session from 01.03.2024 08:00 to `end` with one provider outage from
// 03.03.2024 20:00 for 60 hours, to 06.03.2024 08:00: 04.03 and 05.03 are
// monitored and down all day.
std::string outage_log(const std::string& end = "08.03.2024 12:00:00") {
  // Only the end of the session varies. The outage keeps its 60 hours even when the log stops
  // earlier, so an end at 05.03. 12:00 leaves that day half monitored and down for all of the
  // monitored half.
  return "01.03.2024 08:00:00 Log Start\nPing Target 1: 8.8.8.8\nTest Interval (seconds): 5\n"
         "03.03.2024 20:00:00 60:00:00\nLAN OK - 192.168.1.1 responded in 3 ms\n" +
         end + " Log End\nFailure Count 1\n";
}

// Drives the tab through the widget paths it hands out and checks the result in three places: the
// widgets, the tab's variables and the store file on disk. The store is read when the window
// starts, so a test that needs a prepared store writes it before calling start().
class FaultReportsTest : public AppTest {
 protected:
  // Fetched anew on each call, because one test replaces the app halfway and a reference kept from
  // before would dangle.
  FaultReportsTab& tab() { return app->fault_reports(); }
  // Spelled out here instead of being asked from the tab, so the tests fail if the tab reads or
  // writes anywhere else.
  fs::path store() const { return dir / "local" / "NorvikanSoftware" / "LinkwachtRidezivaza" / "stoerungsmeldungen.json"; }

  // The log has to lie in the folder before start(), which loads it. A second call to outage_log()
  // with another end can later overwrite the same file, as a monitor that went on writing would.
  void start_on_outage_log(const std::string& end = "08.03.2024 12:00:00") {
    write_bytes(logs() / "Linkwacht Log 2024-03-01.txt", outage_log(end));
    start(logs());
    // Widgets on a notebook page that is not selected are not mapped; the update lets the change
    // of page take effect before a test uses them.
    tk->call({app->notebook(), "select", tab().page()});
    tk->call({"update"});
  }

  // The report list as "received|ticket|note|fixed", in display order.
  std::vector<std::string> list_rows() {
    std::vector<std::string> out;
    for (const tk::Obj& item : tk->call_obj({tab().report_tree(), "children", ""}).elements()) {
      std::string row;
      // The separator depends on the row already having text, so the first cell must not be empty;
      // the receipt date fills it. Later empty cells keep their bars, as in "28.02.2024||per
      // Formular|".
      for (const tk::Obj& cell : tk->call_obj({tab().report_tree(), "item", item, "-values"}).elements())
        row += (row.empty() ? "" : "|") + cell.str();
      out.push_back(row);
    }
    return out;
  }
  // The day table as "date|number|class|monitored|downtime|coverage|counted|amount".
  std::vector<std::string> day_rows() {
    std::vector<std::string> out;
    SortableTable& table = tab().day_table();
    for (std::size_t i = 0; i < table.row_count(); ++i) {
      std::string row;
      // The order of the keys fixes the order of the parts in the DAY constants. A day without an
      // amount ends in a bare bar.
      for (const char* key : {"date", "number", "kind", "monitored", "downtime", "coverage", "counted", "amount"})
        row += (row.empty() ? "" : "|") + table.display_text(i, key);
      out.push_back(row);
    }
    return out;
  }
  std::string var(const char* key) { return tab().vars()[key].get(); }

  // The button's invoke returns while the dialog is still open, so the test can go on to fill it
  // in. If no dialog came, the empty path is handed back and the expectation has already failed.
  std::string open_dialog(const std::string& button) {
    tk->call({button, "invoke"});
    const std::optional<std::string> dialog = tab().dialog();
    EXPECT_TRUE(dialog.has_value());
    return dialog.value_or("");
  }
  // Replaces the text with widget commands, not key presses. Nothing is taken over until a button
  // or the Return key acts on it.
  void set_entry(const std::string& entry, const std::string& text) {
    tk->call({entry, "delete", 0, "end"});
    tk->call({entry, "insert", 0, text});
  }
  std::string entry_text(const std::string& dialog, const char* name) {
    return tk->call({dialog + ".content." + name, "get"});
  }
  // The texts exactly as typed, unchecked, so that a test can also enter days and times that do
  // not exist.
  struct Fields {
    std::string received_day, received_time, ticket, note, fixed_on;
  };
  // Writes all five entries, empty ones included. The refusal test reuses one dialog for all its
  // cases, and a value left from the case before would spoil the next.
  void fill(const std::string& dialog, const Fields& f) {
    set_entry(dialog + ".content.received_day", f.received_day);
    set_entry(dialog + ".content.received_time", f.received_time);
    set_entry(dialog + ".content.ticket", f.ticket);
    set_entry(dialog + ".content.note", f.note);
    set_entry(dialog + ".content.fixed_on", f.fixed_on);
  }

  // Runs `action` and answers the message box over `parent` with `button`;
  // hands back its text ("" when none came).
  std::string answer_box(const std::function<void()>& action, const std::string& parent = "",
                         const std::string& button = "ok") {
    std::string message;
    // Tk names the box after its parent: the main window gives ".__tk__messagebox", a dialog gives
    // its own path with that name behind it. With the wrong parent the box is never found.
    const std::string box = parent + ".__tk__messagebox";
    // A Tk message box holds up the call that opened it until it is answered. The action is
    // therefore still running while the second function is polled and presses the button.
    with_dialog(action, [&] {
      // The box exists a moment before it is on the screen; false means look again later.
      if (tk->call({"winfo", "exists", box}) != "1" || tk->call({"winfo", "ismapped", box}) != "1") return false;
      message = tk->call({box + ".msg", "cget", "-text"});
      EXPECT_EQ(tk->call({"wm", "title", box}), "Linkwacht Vizazerova");
      tk->call({box + "." + button, "invoke"});
      return true;
    });
    return message;
  }
  // "Speichern" in the dialog when it is refused: the box's text.
  std::string refused_save(const std::string& dialog) {
    // Only for saves that are refused. The box belongs to the dialog, not to the main window, so
    // the dialog's path is passed as the parent.
    return answer_box([&] { tk->call({dialog + ".content.buttons.save", "invoke"}); }, dialog);
  }
  // Only for reports that are accepted, since a refusal's box would hold up the invoke with nobody
  // to answer it. The ASSERT leaves just this helper; the calling test goes on after it.
  void add(const Fields& fields) {
    const std::string dialog = open_dialog(tab().add_button());
    fill(dialog, fields);
    tk->call({dialog + ".content.buttons.save", "invoke"});
    ASSERT_FALSE(tab().dialog().has_value()) << "the dialog closes once the report is stored";
  }
  // A fee that may be refused has to be entered inside answer_box, or its message box would block
  // the invoke.
  void enter_fee(const std::string& text) {
    set_entry(tab().fee_entry(), text);
    tk->call({tab().fee_button(), "invoke"});
  }
  // Reads the file again on every call, so it shows what is on disk; what the tab holds in memory
  // is tab().book().
  FaultReportBook stored() { return read_fault_reports(store()); }
};

// Monitoring starts at 08:00, which leaves 16 of 24 hours, or 66,7 %. The hour of receipt plays no
// part: a report received at 23:59 gives the same row.
const std::string DAY0 = "01.03.2024|0|Eingang der Meldung|16:00:00|0:00:00|66,7 %|–|";
const std::string DAY1 = "02.03.2024|1|Frist zur Entstörung|24:00:00|0:00:00|100,0 %|–|";
// The outage begins at 20:00, so 4 of its 60 hours fall on this day. Days 3 and 4 take 24 each and
// day 5 the last 8.
const std::string DAY2 = "03.03.2024|2|Frist zur Entstörung|24:00:00|4:00:00|100,0 %|–|";
const std::string DAY5 = "06.03.2024|5|Dienst verfügbar|24:00:00|8:00:00|100,0 %|nein|";
// The row of a day that is down throughout. Day 0 is 01.03., so day 3 becomes 04.03.; the fixed
// leading zero limits this to days 0 to 8.
std::string proven(int day, const std::string& amount) {
  return "0" + std::to_string(day + 1) + ".03.2024|" + std::to_string(day) +
         "|vollständiger Ausfall belegt|24:00:00|24:00:00|100,0 %|ja|" + amount;
}

TEST_F(FaultReportsTest, AddEditAndDeleteThroughTheDialogWithTheStoreWrittenEachTime) {
  start_on_outage_log();
  EXPECT_TRUE(list_rows().empty());
  EXPECT_EQ(var("heading"), "Noch keine Störungsmeldung erfasst: „Neue Meldung …“ legt eine an.");
  EXPECT_EQ(tk->call({tab().edit_button(), "instate", "disabled"}), "1");
  EXPECT_EQ(tk->call({tab().delete_button(), "instate", "disabled"}), "1");
  EXPECT_FALSE(fs::exists(store())) << "nothing is written before the user stores something";

  const std::string dialog = open_dialog(tab().add_button());
  EXPECT_EQ(tk->call({"wm", "title", dialog}), "Neue Störungsmeldung");
  // The dialog is modal by its grab: the rest of the window takes no clicks although the invoke
  // has returned.
  EXPECT_EQ(tk->call({"grab", "current"}), dialog);
  fill(dialog, {"01.03.2024", "10:00", "TK-1", "Hotline", ""});
  tk->call({dialog + ".content.buttons.save", "invoke"});
  EXPECT_FALSE(tab().dialog().has_value());
  EXPECT_EQ(list_rows(), std::vector<std::string>{"01.03.2024 10:00|TK-1|Hotline|"});
  FaultReportBook book = stored();
  ASSERT_EQ(book.reports.size(), 1u);
  EXPECT_EQ(book.reports[0].received_day, Date{std::chrono::year(2024) / 3 / 1});
  // Minutes since midnight: 10:00 is 10 * 60 = 600.
  EXPECT_EQ(book.reports[0].received_minute, 600);
  EXPECT_EQ(book.reports[0].ticket, "TK-1");
  EXPECT_EQ(book.reports[0].note, "Hotline");
  EXPECT_FALSE(book.reports[0].fixed_on);
  // Selected at once, with its days: 04.03 and 05.03 are days 3 and 4.
  EXPECT_EQ(tab().selected_id(), book.reports[0].id);
  EXPECT_EQ(var("heading"), "Meldung vom 01.03.2024 10:00 · Ticket TK-1");
  // No fee is stored yet, so each of the two proven days gets the flat 5,00 €, which makes the sum
  // of 10,00 €.
  EXPECT_EQ(day_rows(), (std::vector<std::string>{DAY0, DAY1, DAY2, proven(3, "5,00 €"), proven(4, "5,00 €"), DAY5}));
  EXPECT_EQ(var("sum"), "Summe: 2 Tage, 10,00 €");
  EXPECT_EQ(var("end"), "Ende der Zählung: erster Tag mit verfügbarem Dienst (06.03.2024).");
  EXPECT_EQ(var("total"), "") << "one report: no total over several";

  // Edit: the fields come filled in; "behoben am" on day 4 ends the count there.
  const std::string edit = open_dialog(tab().edit_button());
  EXPECT_EQ(tk->call({"wm", "title", edit}), "Störungsmeldung bearbeiten");
  EXPECT_EQ(entry_text(edit, "received_day") + " " + entry_text(edit, "received_time") + " " +
                entry_text(edit, "ticket") + " " + entry_text(edit, "note") + "|" + entry_text(edit, "fixed_on"),
            "01.03.2024 10:00 TK-1 Hotline|");
  set_entry(edit + ".content.fixed_on", "05.03.2024");
  set_entry(edit + ".content.note", "Hotline, Techniker am 05.03.");
  tk->call({edit + ".content.buttons.save", "invoke"});
  EXPECT_EQ(list_rows(), std::vector<std::string>{"01.03.2024 10:00|TK-1|Hotline, Techniker am 05.03.|05.03.2024"});
  book = stored();
  ASSERT_EQ(book.reports.size(), 1u);
  EXPECT_EQ(book.reports[0].fixed_on, Date{std::chrono::year(2024) / 3 / 5});
  // The day of the repair, day 4, still counts and keeps its amount; only the row of 06.03. is
  // gone.
  EXPECT_EQ(day_rows(), (std::vector<std::string>{DAY0, DAY1, DAY2, proven(3, "5,00 €"), proven(4, "5,00 €")}));
  EXPECT_EQ(var("end"), "Ende der Zählung: behoben am (05.03.2024).");

  // A second report: the list in receipt order, the new one selected, the total shown.
  add({"28.02.2024", "", "", "per Formular", ""});
  EXPECT_EQ(list_rows(), (std::vector<std::string>{"28.02.2024||per Formular|",
                                                   "01.03.2024 10:00|TK-1|Hotline, Techniker am 05.03.|05.03.2024"}));
  EXPECT_EQ(var("heading"), "Meldung vom 28.02.2024");
  // Searching backwards from position 0 matches only at the start, so this checks the label and
  // leaves the amount open.
  EXPECT_EQ(var("total").rfind("Gesamt über alle Meldungen: ", 0), 0u);

  // Delete asks first: "Nein" keeps the report, "Ja" removes it from the store too.
  tk->call({tab().report_tree(), "selection", "set", "r1"});
  // Treeview reports a changed selection through an event, so the heading follows only once events
  // have been handled.
  tk->call({"update"});
  EXPECT_EQ(var("heading"), "Meldung vom 01.03.2024 10:00 · Ticket TK-1 · behoben am 05.03.2024");
  EXPECT_EQ(answer_box([&] { tk->call({tab().delete_button(), "invoke"}); }, "", "no"),
            "Die Störungsmeldung vom 01.03.2024 10:00 (Ticket TK-1) löschen?");
  EXPECT_EQ(stored().reports.size(), 2u);
  EXPECT_EQ(list_rows().size(), 2u);
  answer_box([&] { tk->call({tab().delete_button(), "invoke"}); }, "", "yes");
  EXPECT_EQ(list_rows(), std::vector<std::string>{"28.02.2024||per Formular|"});
  book = stored();
  ASSERT_EQ(book.reports.size(), 1u);
  EXPECT_EQ(book.reports[0].note, "per Formular");
  EXPECT_EQ(var("heading"), "Meldung vom 28.02.2024") << "the one left takes the selection";

  // With the last report gone there is no selection left to fall back on, so the day table and the
  // sum have to become empty too.
  answer_box([&] { tk->call({tab().delete_button(), "invoke"}); }, "", "yes");
  EXPECT_TRUE(list_rows().empty());
  EXPECT_TRUE(stored().reports.empty());
  EXPECT_EQ(tab().day_table().row_count(), 0u);
  EXPECT_EQ(var("sum"), "");
}

TEST_F(FaultReportsTest, TheDialogSaysInGermanWhatIsWrongAndStoresNothingUntilItIsRight) {
  start_on_outage_log();
  const std::string dialog = open_dialog(tab().add_button());
  // Each refusal names the field and gives the core's German reason (its wording is tested there).
  const auto day = [](const char* field, const char* text) {
    return std::string(field) + ": " + parse_report_date(text).error;
  };
  const auto time = [](const char* text) { return "Uhrzeit des Eingangs: " + parse_report_time(text).error; };
  // Each field is valid alone, but 29.02. lies before the receipt on 01.03. Minute 1439 is 23:59,
  // so this matches the last case below, whose reason comes from checking the whole report and
  // carries no field name.
  const FaultReport fixed_before{"", Date{std::chrono::year(2024) / 3 / 1}, 1439, "", "",
                                 Date{std::chrono::year(2024) / 2 / 29}, ""};
  // Each case holds a single mistake, so the expected message and the entry that gets the focus
  // are unambiguous. The time may stay empty, the day of receipt may not.
  const struct {
    Fields fields;
    std::string message;
    const char* focus;  // the entry that gets the focus back
  } cases[] = {
      {{"", "", "", "", ""}, day("Eingang beim Anbieter", ""), "received_day"},
      {{"31.02.2024", "", "", "", ""}, day("Eingang beim Anbieter", "31.02.2024"), "received_day"},
      {{"2024-03-01", "", "", "", ""}, day("Eingang beim Anbieter", "2024-03-01"), "received_day"},
      {{"01.03.2024", "24:00", "", "", ""}, time("24:00"), "received_time"},
      {{"01.03.2024", "9 Uhr", "", "", ""}, time("9 Uhr"), "received_time"},
      {{"01.03.2024", "", "", "", "30.02.2024"}, day("Behoben am", "30.02.2024"), "fixed_on"},
      {{"01.03.2024", "23:59", "", "", "29.02.2024"}, fault_report_refusal(fixed_before), "fixed_on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // answer_box gives "" when no box came. An empty expected text would then let a missing
    // refusal pass.
    ASSERT_FALSE(c.message.empty());
    fill(dialog, c.fields);
    EXPECT_EQ(refused_save(dialog), c.message);
    EXPECT_EQ(tab().dialog(), dialog) << "the dialog stays open with what was typed";
    EXPECT_EQ(entry_text(dialog, "received_day"), c.fields.received_day);
    EXPECT_EQ(tk->call({"focus"}), dialog + ".content." + c.focus);
    EXPECT_FALSE(fs::exists(store()));
    EXPECT_TRUE(list_rows().empty());
  }
  // Fixed on the day of receipt is a report; white space around the fields goes.
  fill(dialog, {" 01.03.2024 ", " 23:59", " A 7 ", "", "01.03.2024"});
  tk->call({dialog + ".content.buttons.save", "invoke"});
  EXPECT_EQ(list_rows(), std::vector<std::string>{"01.03.2024 23:59|A 7||01.03.2024"});
  EXPECT_EQ(day_rows(), std::vector<std::string>{DAY0}) << "fixed on day 0: nothing after it is counted";

  // Cancel and Escape close without storing.
  for (const char* how : {"cancel", "escape"}) {
    const std::string again = open_dialog(tab().add_button());
    fill(again, {"05.03.2024", "", "", "", ""});
    if (std::string(how) == "cancel") {
      tk->call({again + ".content.buttons.cancel", "invoke"});
    } else {
      // Tk sends key events to the widget that has the focus, so the entry must hold it before
      // Escape is generated.
      tk->call({"focus", "-force", again + ".content.received_day"});
      tk->call({"update"});
      tk->call({"event", "generate", again + ".content.received_day", "<Escape>"});
    }
    tk->call({"update"});
    EXPECT_FALSE(tab().dialog().has_value()) << how;
    EXPECT_EQ(tk->call({"winfo", "exists", again}), "0") << how;
    // The one report is the one saved above; the day typed before closing must not have been
    // added.
    EXPECT_EQ(stored().reports.size(), 1u) << how;
  }
}

TEST_F(FaultReportsTest, TheFeeIsCheckedStoredAndRaisesTheAmounts) {
  start_on_outage_log();
  // Without a report there would be no days, and so no amounts for the fee to raise.
  add({"01.03.2024", "10:00", "TK-1", "", ""});
  // The refusals are the core's German texts (their wording is tested there).
  const auto refusal = [](const char* typed) { return parse_euro_text(typed).error; };
  // The cases run in order in one window and build on each other: after "80" the refused entries
  // still expect 8000 cents in the store, while the field keeps the wrong text. A proven day gets
  // the larger of a tenth of the fee and 5 euros: 80,00 gives 8,00 and twice that 16,00; 1.234,50
  // gives 123,45 and 246,90.
  const struct {
    const char* typed;
    bool refused;
    std::optional<std::int64_t> stored_cents;
    const char* shown;  // the entry afterwards
    const char* day3;
    const char* sum;
  } cases[] = {
      {"80", false, 8000, "80,00", "8,00 €", "Summe: 2 Tage, 16,00 €"},
      {"-5", true, 8000, "-5", "8,00 €", "Summe: 2 Tage, 16,00 €"},
      {"12,345", true, 8000, "12,345", "8,00 €", "Summe: 2 Tage, 16,00 €"},
      {"zwanzig", true, 8000, "zwanzig", "8,00 €", "Summe: 2 Tage, 16,00 €"},
      // Below 50 euros a tenth is less than the 5 euros.
      {"39,9", false, 3990, "39,90", "5,00 €", "Summe: 2 Tage, 10,00 €"},
      {"1.234,50 €", false, 123450, "1.234,50", "123,45 €", "Summe: 2 Tage, 246,90 €"},
      {"0", false, 0, "0,00", "5,00 €", "Summe: 2 Tage, 10,00 €"},
      // An empty field removes the fee.
      {"  ", false, std::nullopt, "", "5,00 €", "Summe: 2 Tage, 10,00 €"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // An accepted fee opens no box; the helper then hands back an empty text.
    const std::string message = answer_box([&] { enter_fee(c.typed); });
    if (c.refused) {
      EXPECT_FALSE(message.empty());
      EXPECT_EQ(message, refusal(c.typed));
    } else {
      EXPECT_EQ(message, "");
    }
    EXPECT_EQ(stored().monthly_fee_cents, c.stored_cents);
    EXPECT_EQ(tk->call({tab().fee_entry(), "get"}), c.shown);
    // The rows start at day 0, so row 3 below is day 3, the first day with an amount.
    ASSERT_EQ(day_rows().size(), 6u);
    EXPECT_EQ(tab().day_table().display_text(3, "amount"), c.day3);
    EXPECT_EQ(var("sum"), c.sum);
    EXPECT_EQ(stored().reports.size(), 1u) << "the reports stay as they are";
  }
  // Return in the field takes it as the button does.
  set_entry(tab().fee_entry(), "60");
  // Return is a key event too and needs the focus on the entry. A tenth of 60 euros is 6,00, twice
  // that 12,00.
  tk->call({"focus", "-force", tab().fee_entry()});
  tk->call({"event", "generate", tab().fee_entry(), "<Return>"});
  EXPECT_EQ(stored().monthly_fee_cents, 6000);
  EXPECT_EQ(var("sum"), "Summe: 2 Tage, 12,00 €");
}

TEST_F(FaultReportsTest, StoredReportsAreShownAndWhatThisVersionDoesNotKnowSurvivesAnEdit) {
  // The newer report stands first in the file, so the list order has to come from the dates. The
  // second one has no time and is shown with its day alone. "zukunft" and "kanal" are the keys the
  // program does not know, one at the top and one inside a report.
  write_bytes(store(), R"({
  "format": 1,
  "zukunft": {"art": "neu"},
  "monthly_fee_cents": 3999,
  "reports": [
    {"id": "m7", "received_date": "2024-03-01", "received_time": "10:00", "ticket": "TK-1", "note": "Hotline", "kanal": "Telefon"},
    {"id": "m2", "received_date": "2024-02-20", "ticket": "", "note": ""}
  ]
}
)");
  start_on_outage_log();
  EXPECT_EQ(list_rows(), (std::vector<std::string>{"20.02.2024|||", "01.03.2024 10:00|TK-1|Hotline|"}));
  EXPECT_EQ(tk->call({tab().fee_entry(), "get"}), "39,99");
  EXPECT_EQ(tab().selected_id(), "m7") << "the latest received is selected";
  EXPECT_EQ(var("sum"), "Summe: 2 Tage, 10,00 €");

  // A double click on a heading opens nothing; on a report it edits that one.
  tk->call({app->notebook(), "select", tab().page()});
  // The clicks below need real positions, and Tk gives a row's box only while the row is visible.
  show_root(1260, 820);
  const auto double_click = [&](long long x, long long y) {
    // Tk recognises a double click by itself from two presses close together in time and place.
    for (int i = 0; i < 2; ++i) {
      tk->call({"event", "generate", tab().report_tree(), "<ButtonPress-1>", "-x", x, "-y", y});
      tk->call({"event", "generate", tab().report_tree(), "<ButtonRelease-1>", "-x", x, "-y", y});
    }
    tk->call({"update"});
  };
  double_click(40, 8);
  EXPECT_FALSE(tab().dialog().has_value());
  // The box is x, y, width and height, or empty for a row that is not visible; hence the check for
  // four values. The click then lands 10 pixels inside the row at half its height.
  const auto box = tk->call_obj({tab().report_tree(), "bbox", "r1"}).elements();
  ASSERT_EQ(box.size(), 4u);
  double_click(box[0].to_int() + 10, box[1].to_int() + box[3].to_int() / 2);
  ASSERT_TRUE(tab().dialog().has_value());
  const std::string edit = *tab().dialog();
  EXPECT_EQ(entry_text(edit, "ticket"), "TK-1");
  set_entry(edit + ".content.note", "Hotline, zweiter Anruf");
  tk->call({edit + ".content.buttons.save", "invoke"});
  // The raw text is searched, because only the file itself shows whether the unknown keys were
  // written back.
  const std::string text = read_bytes(store());
  EXPECT_NE(text.find("\"zukunft\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"kanal\": \"Telefon\""), std::string::npos) << text;
  EXPECT_NE(text.find("Hotline, zweiter Anruf"), std::string::npos) << text;

  // A new window reads back what the last one stored.
  app.reset();
  start(logs());
  EXPECT_EQ(list_rows(), (std::vector<std::string>{"20.02.2024|||", "01.03.2024 10:00|TK-1|Hotline, zweiter Anruf|"}));
  EXPECT_EQ(tk->call({tab().fee_entry(), "get"}), "39,99");
}

TEST_F(FaultReportsTest, ADamagedStoreIsToldOnceOnTheDrawnWindowSetAsideAndNeverOverwritten) {
  // The text breaks off inside the first report, with its brackets left open, so it cannot be
  // parsed.
  const std::string damaged = "{\"reports\": [ {\"id\": \"m1\", \"received_date\": \"2024-03-01\"";
  write_bytes(store(), damaged);
  write_bytes(logs() / "Linkwacht Log 2024-03-01.txt", outage_log());
  int boxes = 0;
  std::string message;
  bool mapped_then = false;
  // The box comes up in the course of start(), so start() itself has to run as the action that is
  // being answered.
  with_dialog([&] { start(logs()); },
              [&] {
                if (tk->call({"winfo", "exists", ".__tk__messagebox"}) != "1" ||
                    tk->call({"winfo", "ismapped", ".__tk__messagebox"}) != "1")
                  return false;
                ++boxes;
                // The whole window is built (the box does not hold up its last tabs) and on the screen.
                mapped_then = app && tk->call({"winfo", "ismapped", "."}) == "1" &&
                              tk->call_obj({app->notebook(), "tabs"}).elements().size() == 7;
                message = tk->call({".__tk__messagebox.msg", "cget", "-text"});
                tk->call({".__tk__messagebox.ok", "invoke"});
                return true;
              });
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(mapped_then) << "the box shows on the finished window, not while it is built";
  EXPECT_NE(message.find("beschädigt"), std::string::npos) << message;
  EXPECT_TRUE(list_rows().empty());
  EXPECT_FALSE(detail::FaultReportsProbe::load_message_pending(tab()));

  // Kept aside whole; the store's own name is free until the user saves.
  std::vector<fs::path> aside;
  // Only a part of the kept file's name is assumed. The full name is taken from the folder and
  // then looked for in the message.
  for (const auto& entry : fs::directory_iterator(store().parent_path()))
    if (entry.path().filename().string().find("beschaedigt") != std::string::npos) aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_bytes(aside[0]), damaged);
  EXPECT_FALSE(fs::exists(store()));
  EXPECT_NE(message.find(aside[0].filename().string()), std::string::npos) << "the message says where it lies";

  // A reload tells nothing again; a save writes a new store beside the kept one.
  reload_by([&] { app->_load_data(); });
  // Gives a box that might come late the time to appear, so that its absence means something.
  pump(*tk, 100);
  EXPECT_EQ(tk->call({"winfo", "exists", ".__tk__messagebox"}), "0");
  add({"01.03.2024", "", "", "", ""});
  EXPECT_EQ(stored().reports.size(), 1u);
  EXPECT_EQ(read_bytes(aside[0]), damaged);
}

TEST_F(FaultReportsTest, ASaveThatFailsIsToldAndLeavesTheListAndTheDialogAsTheyWere) {
  start_on_outage_log();
  add({"01.03.2024", "", "", "", ""});
  // A folder where the store should be: the atomic save cannot replace it.
  fs::remove(store());
  // A file cannot be renamed over a folder, so every save from here on fails. The first report
  // stays in memory, which lets the test tell an unchanged list from an emptied one.
  fs::create_directories(store());
  const std::string dialog = open_dialog(tab().add_button());
  fill(dialog, {"02.03.2024", "", "", "", ""});
  const std::string message = refused_save(dialog);
  EXPECT_EQ(message.rfind("Die Störungsmeldungen konnten nicht gespeichert werden:\n", 0), 0u) << message;
  EXPECT_EQ(tab().dialog(), dialog);
  EXPECT_EQ(entry_text(dialog, "received_day"), "02.03.2024");
  // The new report must not have reached the list or the book either, or the window would show
  // something the disk does not hold.
  EXPECT_EQ(list_rows(), std::vector<std::string>{"01.03.2024|||"});
  EXPECT_EQ(tab().book().reports.size(), 1u);
  EXPECT_TRUE(fs::is_directory(store()));
}

TEST_F(FaultReportsTest, TheDaysFollowANewLoadAndCountEveryOutageWhateverTheOverviewFilters) {
  write_bytes(store(), R"({"reports": [{"id": "m1", "received_date": "2024-03-01", "received_time": "10:00"}]})");
  // The log now ends in the middle of day 4: 12 of 24 hours are monitored, all of them down. At
  // 50,0 % coverage the day is not proven and gets no amount, which leaves day 3 alone with 5,00
  // €.
  start_on_outage_log("05.03.2024 12:00:00");
  EXPECT_EQ(day_rows(), (std::vector<std::string>{DAY0, DAY1, DAY2, proven(3, "5,00 €"),
                                                  "05.03.2024|4|vollständiger Ausfall, nicht ganz überwacht|12:00:00|"
                                                  "12:00:00|50,0 %|nein|"}));
  EXPECT_EQ(var("end"), "Ende der Zählung: Ende der Protokolle (05.03.2024).");
  EXPECT_EQ(var("sum"), "Summe: 1 Tag, 5,00 €");
  const std::string notes = tk->call({tab().notes_text(), "get", "1.0", "end"});
  EXPECT_NE(notes.find(COMPENSATION_PARTLY_MONITORED_NOTE), std::string::npos) << notes;

  // The monitor wrote on: the next load counts the days again.
  write_bytes(logs() / "Linkwacht Log 2024-03-01.txt", outage_log());
  reload_by([&] { app->_load_data(); });
  // With the longer log day 4 is covered completely and counts, and day 5 appears as the first day
  // with service again.
  EXPECT_EQ(day_rows(), (std::vector<std::string>{DAY0, DAY1, DAY2, proven(3, "5,00 €"), proven(4, "5,00 €"), DAY5}));
  EXPECT_EQ(var("sum"), "Summe: 2 Tage, 10,00 €");

  // An overview filter that leaves no outage changes nothing here.
  app->overview().cause_var().set("Lokales Netzwerk");
  tk->call({app->overview().apply_button(), "invoke"});
  tk->call({"update"});
  // Proves that the filter took hold; without that the unchanged sum below would say nothing.
  ASSERT_EQ(app->outages().table()->row_count(), 0u);
  // Called by hand while the filter is set, so the sum is compared after the tab has been told of
  // a load and not merely left as it was.
  tab().loaded();
  EXPECT_EQ(var("sum"), "Summe: 2 Tage, 10,00 €");
}

TEST_F(FaultReportsTest, TheSentencesTheLawAndItsLinkWhichOpensTheBrowserOnlyOnAClick) {
  install_xdg_open();
  // The test's own folder comes first in the search path, so its xdg-open is found before an
  // installed one and no real browser starts.
  EnvVar path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  start_on_outage_log();
  const std::string notes = tk->call({tab().notes_text(), "get", "1.0", "end"});
  EXPECT_NE(notes.find(COMPENSATION_LAN_NOTE), std::string::npos) << notes;
  EXPECT_NE(notes.find(COMPENSATION_CONDITIONS), std::string::npos) << notes;
  EXPECT_EQ(tk->call({tab().disclaimer(), "cget", "-text"}),
            "Diese Aufstellung zählt nur, was die Protokolle zeigen; sie ist keine Rechtsberatung.");
  // The law's name is a sibling of the link, so it is reached through their common parent.
  const std::string law = tk->call({"winfo", "parent", tab().law_link()});
  EXPECT_EQ(tk->call({law + ".name", "cget", "-text"}), "Rechtsgrundlage: § 58 Abs. 3 Telekommunikationsgesetz (TKG)");
  EXPECT_EQ(tk->call({tab().law_link(), "cget", "-cursor"}), "hand2");

  show_root(1260, 820);
  // Waits on the visible window before checking that nothing was opened; the record may appear
  // only after the click.
  pump(*tk, 300);
  EXPECT_FALSE(fs::exists(xdg_open_record())) << "nothing opens by itself";
  tk->call({"event", "generate", tab().law_link(), "<Button-1>"});
  EXPECT_EQ(xdg_open_arguments(), "1|https://www.gesetze-im-internet.de/tkg_2021/__58.html|");
}

}  // namespace
}  // namespace linkwacht::testing
