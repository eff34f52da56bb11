// The overview tab on a real window: the filter and its refusal, the slider's
// range, reset, the coverage bar, the filter result, and the figure leaving
// the window through Tk's save dialog and the X11 clipboard.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "app_fixture.h"
#include "tabs/overview.h"
#include "text.h"

namespace linkwacht::testing {
namespace {

using OverviewTest = AppTest;

const std::string MESSAGE_BOX = ".__tk__messagebox";
const std::string FILE_DIALOG = ".__tk_filedialog";

// Answers the next message box with OK and returns its text.
std::function<bool()> answer_message(tk::Interp& tk, std::string& text) {
  return [&tk, &text] {
    if (tk.call({"winfo", "exists", MESSAGE_BOX}) != "1") return false;
    text = tk.call({MESSAGE_BOX + ".msg", "cget", "-text"});
    tk.call({MESSAGE_BOX + ".ok", "invoke"});
    return true;
  };
}

std::string canvas_texts(tk::Interp& tk, const std::string& canvas) {
  std::string texts;
  for (const tk::Obj& id : tk.call_obj({canvas, "find", "all"}).elements())
    if (tk.call({canvas, "type", id}) == "text") texts += tk.call({canvas, "itemcget", id, "-text"}) + "|";
  return texts;
}

TEST_F(OverviewTest, StartAfterEndIsRefusedAndThePreviousResultsStay) {
  write_log(logs(), 1, 2);
  write_log(logs(), 5, 3);
  start(logs());
  OverviewTab& o = app->overview();
  EXPECT_EQ(tk->call({o.start_combo(), "cget", "-values"}), "Alle 01.03.2024 05.03.2024");
  o.start_date_var().set("05.03.2024");
  tk->call({o.apply_button(), "invoke"});
  EXPECT_EQ(o.kpi_vars()["outages"].get(), "3");
  const int applications = o.applications();
  const std::string period = app->period_text();

  o.end_date_var().set("01.03.2024");
  std::string message;
  with_dialog([&] { tk->call({o.apply_button(), "invoke"}); }, answer_message(*tk, message));
  EXPECT_EQ(message, "Das Startdatum liegt nach dem Enddatum.");
  EXPECT_EQ(o.applications(), applications);
  EXPECT_EQ(o.kpi_vars()["outages"].get(), "3");
  EXPECT_EQ(o.filtered_outages().size(), 3u);
  EXPECT_EQ(app->period_text(), period);
  EXPECT_EQ(o.start_date_var().get(), "05.03.2024");  // the user's choices stay
  EXPECT_EQ(o.end_date_var().get(), "01.03.2024");

  // A reload with the refused pair asks again and keeps the results too.
  with_dialog([&] { reload_by([&] { app->_load_data(); }); }, answer_message(*tk, message));
  EXPECT_EQ(message, "Das Startdatum liegt nach dem Enddatum.");
  EXPECT_EQ(o.kpi_vars()["outages"].get(), "3");
}

TEST_F(OverviewTest, ResetReturnsToAllAndAppliesAtOnce) {
  write_log(logs(), 1, 2);
  write_log(logs(), 5, 3);
  start(logs());
  OverviewTab& o = app->overview();
  o.start_date_var().set("05.03.2024");
  o.cause_var().set("Lokales Netzwerk");
  o.duration_filter_var().set(50);
  tk->call({o.apply_button(), "invoke"});
  EXPECT_EQ(o.kpi_vars()["outages"].get(), "0");  // provider outages of 45 s only

  tk->call({o.reset_button(), "invoke"});
  EXPECT_EQ(o.start_date_var().get(), "Alle");
  EXPECT_EQ(o.end_date_var().get(), "Alle");
  EXPECT_EQ(o.cause_var().get(), "Alle Ursachen");
  EXPECT_EQ(o.duration_filter_var().get(), 0);
  EXPECT_EQ(o.duration_label_var().get(), "ab 0 s");
  EXPECT_EQ(o.kpi_vars()["outages"].get(), "5");
  EXPECT_EQ(o.filter_result_var().get(), "5 Ausf\xC3\xA4lle\nAusfallzeit 0:03:45\nProvider 5 \xC2\xB7 LAN 0");
}

TEST_F(OverviewTest, CauseChoicesFilterByTheirCause) {
  write_log(logs(), 1, 2);
  start(logs());
  OverviewTab& o = app->overview();
  EXPECT_EQ(tk->call({o.cause_combo(), "cget", "-values"}),
            "{Alle Ursachen} Internet/Provider {Lokales Netzwerk} {Nicht bestimmbar}");
  for (const auto& [choice, count] : {std::pair{"Lokales Netzwerk", "0"}, {"Internet/Provider", "2"},
                                      {"Nicht bestimmbar", "0"}, {"Alle Ursachen", "2"}}) {
    o.cause_var().set(choice);
    tk->call({o.apply_button(), "invoke"});
    EXPECT_EQ(o.kpi_vars()["outages"].get(), count) << choice;
  }
}

TEST_F(OverviewTest, OneOutageKeepsThePluralAndTheSliderRunsToAtLeastAMinute) {
  write_log(logs(), 1, 1);
  start(logs());
  OverviewTab& o = app->overview();
  EXPECT_EQ(o.filter_result_var().get().substr(0, o.filter_result_var().get().find('\n')), "1 Ausf\xC3\xA4lle");
  EXPECT_EQ(tk->call({o.duration_scale(), "cget", "-to"}), "60");  // longest outage 45 s
  EXPECT_EQ(o.kpi_vars()["longest"].get(), "45 s");
  EXPECT_EQ(o.duration_title_var().get(), "Mindestdauer");  // a chosen folder without monitor settings
  EXPECT_EQ(o.source_var().get(), path_text(logs()));

  // The slider's command writes its label; the filter waits for "Filter anwenden".
  tk->call({o.duration_scale(), "set", 59.7});
  EXPECT_EQ(o.duration_label_var().get(), "ab 59 s");
  EXPECT_EQ(o.kpi_vars()["outages"].get(), "1");
  tk->call({o.apply_button(), "invoke"});
  EXPECT_EQ(o.kpi_vars()["outages"].get(), "0");
}

TEST_F(OverviewTest, CoverageBarAtFullNoneAndWithoutTimeBase) {
  write_log(logs(), 1, 1);
  write_log(logs(), 3, 1);
  start(logs());
  OverviewTab& o = app->overview();
  const std::string& bar = o.coverage_canvas();
  // One day of two sessions: the chosen day is the session's own day, 10 of 24 hours.
  o.start_date_var().set("01.03.2024");
  o.end_date_var().set("01.03.2024");
  tk->call({o.apply_button(), "invoke"});
  EXPECT_EQ(canvas_texts(*tk, bar), "41,7 %|58,3 %|");
  EXPECT_EQ(o.coverage_caption_var().get(), "Lief 10 h 00 min \xC2\xB7 lief nicht 14 h 00 min");

  // A day between the sessions: nothing ran, the bar is all gap.
  o.start_date_var().set("02.03.2024");
  o.end_date_var().set("02.03.2024");
  tk->call({o.apply_button(), "invoke"});
  EXPECT_EQ(canvas_texts(*tk, bar), "100,0 %|");
  EXPECT_EQ(tk->call({bar, "itemcget", "gap_text", "-text"}), "100,0 %");
  EXPECT_EQ(o.kpi_vars()["coverage"].get(), "0,00 %");
}

TEST_F(OverviewTest, CoverageBarFullWithOneSession) {
  write_log(logs(), 1, 0);
  start(logs());
  OverviewTab& o = app->overview();
  EXPECT_EQ(canvas_texts(*tk, o.coverage_canvas()), "100,0 %|");
  EXPECT_EQ(tk->call({o.coverage_canvas(), "itemcget", "running", "-fill"}), "#16856E");
  EXPECT_EQ(tk->call({o.duration_scale(), "cget", "-to"}), "600");  // no outages

}

TEST_F(OverviewTest, CoverageBarWithoutTimeBase) {
  fs::create_directories(dir / "empty");
  start(dir / "empty");
  OverviewTab& empty = app->overview();
  EXPECT_EQ(canvas_texts(*tk, empty.coverage_canvas()), "F\xC3\xBCr diesen Zeitraum nicht berechenbar|");
  EXPECT_EQ(empty.coverage_caption_var().get(), "Keine belastbare Zeitbasis");
  EXPECT_EQ(empty.kpi_vars()["availability"].get(), "\xE2\x80\x93");
}

TEST_F(OverviewTest, KeyFiguresStandInTwoRowsInTheMinimumWindow) {
  write_log(logs(), 1, 2);
  start(logs());
  tk->call({"wm", "geometry", ".", "1260x820"});
  pump(*tk, 200);
  EXPECT_EQ(app->overview().card_columns(), 6);
  tk->call({"wm", "geometry", ".", "920x650"});
  pump(*tk, 200);
  EXPECT_EQ(app->overview().card_columns(), 3);
  // Every value label shows its whole text.
  for (const char* key : {"availability", "coverage", "downtime", "outages", "longest", "monitoring"}) {
    const std::string label = ".notebook.overview.cards." + std::string(key) + ".value";
    EXPECT_GE(tk->call_int({"winfo", "width", label}), tk->call_int({"winfo", "reqwidth", label})) << key;
  }
}

// Saved through Tk's own dialog with the file name typed in; the dialog adds
// ".png" to a name without extension, and a BMP is the whole figure.
TEST_F(OverviewTest, SavesTheFigureThroughTheSaveDialog) {
  write_log(logs(), 1, 2);
  start(logs());
  OverviewTab& o = app->overview();
  ASSERT_TRUE(pump_until(*tk, [&] { return o.chart_canvas().render_count() > 0; }));
  const fs::path out = dir / "out";
  fs::create_directories(out);
  // The dialog first, then the message box that reports the result.
  const auto save_as = [&](const std::string& name, std::string& message) {
    bool named = false;
    message.clear();
    with_dialog([&] { tk->call({".menubar.file", "invoke", 4}); },
                [&] {
                  if (!named) {
                    if (tk->call({"winfo", "exists", FILE_DIALOG}) != "1" ||
                        tk->call({"winfo", "viewable", FILE_DIALOG}) != "1")
                      return false;
                    EXPECT_EQ(tk->call({"wm", "title", FILE_DIALOG}), "Diagramme speichern");
                    const std::string entry = FILE_DIALOG + ".contents.f2.ent";
                    tk->call({entry, "delete", 0, "end"});
                    tk->call({entry, "insert", 0, path_text(out / name)});
                    named = true;
                    tk->call({FILE_DIALOG + ".contents.f2.ok", "invoke"});
                    return false;
                  }
                  return answer_message(*tk, message)();
                });
  };
  std::string message;
  save_as("Diagramm", message);
  EXPECT_EQ(message, "Diagramme gespeichert:\n" + path_text(out / "Diagramm.png"));
  EXPECT_EQ(read_bytes(out / "Diagramm.png").substr(1, 3), "PNG");
  save_as("Diagramm.BMP", message);
  const std::string bmp = read_bytes(out / "Diagramm.BMP");
  ASSERT_GT(bmp.size(), 26u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  const plot::Figure* figure = o.figure();
  const auto le32 = [&](std::size_t at) {
    return static_cast<std::int32_t>(static_cast<unsigned char>(bmp[at]) | static_cast<unsigned char>(bmp[at + 1]) << 8 |
                                     static_cast<unsigned char>(bmp[at + 2]) << 16 |
                                     static_cast<unsigned char>(bmp[at + 3]) << 24);
  };
  EXPECT_NEAR(le32(18), figure->width_in() * 180, 1.0);  // uncropped at 180 dpi
  EXPECT_NEAR(std::abs(le32(22)), figure->height_in() * 180, 1.0);
  save_as("Diagramm.gif", message);
  EXPECT_EQ(message.substr(0, message.find('\n')), "Bildexport fehlgeschlagen:");
  EXPECT_FALSE(fs::exists(out / "Diagramm.gif"));

  // A folder that cannot be written: a message, nothing left behind.
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(out.c_str(), W_OK) != 0) {  // root writes anyway
    save_as("Neu.png", message);
    EXPECT_EQ(message.substr(0, message.find('\n')), "Bildexport fehlgeschlagen:");
    EXPECT_FALSE(fs::exists(out / "Neu.png"));
  }
  fs::permissions(out, fs::perms::owner_all);
}

// The figure is offered on the X11 clipboard as PNG and BMP while the window
// serves it; another process (xclip) reads it back.
TEST_F(OverviewTest, CtrlCOnTheFigureOffersItAsPngAndBmp) {
  write_log(logs(), 1, 2);
  start(logs());
  OverviewTab& o = app->overview();
  ASSERT_TRUE(pump_until(*tk, [&] { return o.chart_canvas().render_count() > 0; }));
  const std::string canvas = o.chart_canvas().canvas();
  tk->call({"focus", "-force", canvas});
  tk->call({"event", "generate", canvas, "<Control-c>"});
  EXPECT_EQ(app->status_text(), "Diagramme wurden in die Zwischenablage kopiert.");

  const auto read_clipboard = [&](const std::string& type) {
    const fs::path file = dir / ("clip-" + type.substr(6));
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string command = "xclip -selection clipboard -t " + type + " -o > '" + file.string() + "'";
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = -1;
    // Tk must keep serving the selection while xclip asks for it.
    EXPECT_TRUE(pump_until(*tk, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000));
    return read_bytes(file);
  };
  const std::string png = read_clipboard("image/png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
  const auto be32 = [&](std::size_t at) {
    return static_cast<unsigned char>(png[at]) << 24 | static_cast<unsigned char>(png[at + 1]) << 16 |
           static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]);
  };
  // Cropped to the drawing at 150 dpi: no wider than the whole figure at that resolution.
  EXPECT_GT(be32(16), 100);
  EXPECT_LE(be32(16), static_cast<int>(o.figure()->width_in() * 150) + 1);
  const std::string bmp = read_clipboard("image/bmp");
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");

  // The menu entry copies too.
  app->set_status("");
  tk->call({o.chart_menu(), "invoke", 0});
  EXPECT_EQ(app->status_text(), "Diagramme wurden in die Zwischenablage kopiert.");
}

}  // namespace
}  // namespace linkwacht::testing
