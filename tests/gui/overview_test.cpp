// The overview tab on a real window: the filter and its refusal, the slider's
// range, reset, the coverage bar, the filter result, and the figure leaving
// the window through Tk's save dialog and the X11 clipboard.
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "app_fixture.h"
#include "foundation/text.h"
#include "gui/tabs/overview.h"
#include "gui/tabs/settings.h"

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

// What a label shows: the value of its text variable.
std::string shown(tk::Interp& tk, const std::string& label) {
  return tk.call({"set", tk.call({label, "cget", "-textvariable"})});
}
const std::string PAGE = ".notebook.overview";
// The information column's label `name`, inside its scrolling canvas.
std::string info(tk::Interp& tk, const std::string& name) {
  for (const tk::Obj& child : tk.call_obj({"winfo", "children", PAGE + ".split.info"}).elements())
    if (child.str().find(".scroll") != std::string::npos) return child.str() + ".content." + name;
  return {};
}
std::string card(tk::Interp& tk, const std::string& key) { return shown(tk, PAGE + ".cards." + key + ".value"); }

std::string canvas_texts(tk::Interp& tk, const std::string& canvas) {
  std::string texts;
  for (const tk::Obj& id : tk.call_obj({canvas, "find", "all"}).elements())
    if (tk.call({canvas, "type", id}) == "text") texts += tk.call({canvas, "itemcget", id, "-text"}) + "|";
  return texts;
}

// One session on 0{day}.03.2024 from 08:00 to 18:00 with provider outages of
// the given lengths, an hour apart from 09:00 on.
std::string log_with_outages(int day, std::initializer_list<int> seconds) {
  const std::string date = "0" + std::to_string(day) + ".03.2024";
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  std::string text = date + " 08:00:00 Log Start\nPing Target 1: 8.8.8.8\nTest Interval (seconds): 5\n";
  int hour = 9;
  for (const int s : seconds) {
    text += date + " " + two(hour) + ":00:00 " + std::to_string(s / 3600) + ":" + two(s / 60 % 60) + ":" +
            two(s % 60) + "\n";
    text += date + " " + two(hour++) + ":30:00 LAN OK - 192.168.1.1 responded in 3 ms\n";
  }
  text += date + " 18:00:00 Log End\nFailure Count " + std::to_string(seconds.size()) + "\n";
  return text;
}

TEST_F(OverviewTest, StartAfterEndIsRefusedAndThePreviousResultsStay) {
  write_log(logs(), 1, 2);
  write_log(logs(), 5, 3);
  start(logs());
  OverviewTab& o = app->overview();
  EXPECT_EQ(tk->call({o.start_combo(), "cget", "-values"}), "Alle 01.03.2024 05.03.2024");
  o.start_date_var().set("05.03.2024");
  tk->call({o.apply_button(), "invoke"});
  EXPECT_EQ(card(*tk, "outages"), "3");
  const int applications = o.applications();
  const std::string period = app->period_text();

  o.end_date_var().set("01.03.2024");
  std::string message;
  with_dialog([&] { tk->call({o.apply_button(), "invoke"}); }, answer_message(*tk, message));
  EXPECT_EQ(message, "Das Startdatum liegt nach dem Enddatum.");
  EXPECT_EQ(o.applications(), applications);
  EXPECT_EQ(card(*tk, "outages"), "3");
  EXPECT_EQ(o.filtered_outages().size(), 3u);
  EXPECT_EQ(app->period_text(), period);
  EXPECT_EQ(o.start_date_var().get(), "05.03.2024");  // the user's choices stay
  EXPECT_EQ(o.end_date_var().get(), "01.03.2024");

  // The report start refuses the same pair with the same words, before any save dialog.
  with_dialog([&] { tk->call({".menubar.file", "invoke", 5}); }, answer_message(*tk, message));
  EXPECT_EQ(message, "Das Startdatum liegt nach dem Enddatum.");
  EXPECT_EQ(tk->call({"winfo", "exists", FILE_DIALOG}), "0");
  EXPECT_FALSE(app->reporting());

  // A reload with the refused pair asks again and keeps the results too.
  with_dialog([&] { reload_by([&] { app->_load_data(); }); }, answer_message(*tk, message));
  EXPECT_EQ(message, "Das Startdatum liegt nach dem Enddatum.");
  EXPECT_EQ(card(*tk, "outages"), "3");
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
  EXPECT_EQ(card(*tk, "outages"), "0");  // provider outages of 45 s only

  tk->call({o.reset_button(), "invoke"});
  EXPECT_EQ(o.start_date_var().get(), "Alle");
  EXPECT_EQ(o.end_date_var().get(), "Alle");
  EXPECT_EQ(o.cause_var().get(), "Alle Ursachen");
  EXPECT_EQ(o.duration_filter_var().get(), 0);
  EXPECT_EQ(shown(*tk, PAGE + ".filter.duration.label"), "ab 0 s");
  EXPECT_EQ(card(*tk, "outages"), "5");
  EXPECT_EQ(shown(*tk, info(*tk, "result")), "5 Ausf\xC3\xA4lle\nAusfallzeit 0:03:45\nProvider 5 \xC2\xB7 LAN 0");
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
    EXPECT_EQ(card(*tk, "outages"), count) << choice;
  }
}

TEST_F(OverviewTest, OneOutageIsSingularAndTheSliderRunsToAtLeastAMinute) {
  write_log(logs(), 1, 1);
  start(logs());
  OverviewTab& o = app->overview();
  EXPECT_EQ(shown(*tk, info(*tk, "result")).substr(0, shown(*tk, info(*tk, "result")).find('\n')), "1 Ausfall");
  EXPECT_EQ(tk->call({o.duration_scale(), "cget", "-to"}), "60");  // longest outage 45 s
  EXPECT_EQ(card(*tk, "longest"), "45 s");
  EXPECT_EQ(shown(*tk, PAGE + ".filter.duration_caption"), "Mindestdauer");  // a chosen folder without monitor settings
  // Broken into lines after separators where the column is narrower.
  std::string source = shown(*tk, info(*tk, "source"));
  std::erase(source, '\n');
  EXPECT_EQ(source, path_text(logs()));

  // The slider's command writes its label; the filter waits for "Filter anwenden".
  tk->call({o.duration_scale(), "set", 59.7});
  EXPECT_EQ(shown(*tk, PAGE + ".filter.duration.label"), "ab 59 s");
  EXPECT_EQ(card(*tk, "outages"), "1");
  tk->call({o.apply_button(), "invoke"});
  EXPECT_EQ(card(*tk, "outages"), "0");
}

// One session from 2 March 20:00 to 4 March 06:00 and one outage from 2 March
// 22:00 lasting 28 hours: on 3 March there was no internet for all 24
// monitored hours, and the information column says what of it lay outside.
TEST_F(OverviewTest, AnOutageCountsWithItsPartInsideTheRange) {
  write_bytes(logs() / "Linkwacht Log 2024-03-02.txt",
              "02.03.2024 20:00:00 Log Start\nTest Interval (seconds): 5\n02.03.2024 22:00:00 28:00:00\n"
              "02.03.2024 22:00:05 LAN OK - 192.168.1.1 responded in 3 ms\nFailure Count 1\n"
              "04.03.2024 06:00:00 Log End\n");
  start(logs());
  OverviewTab& o = app->overview();
  EXPECT_EQ(card(*tk, "availability"), "17,64706 %");
  o.start_date_var().set("02.03.2024");
  o.end_date_var().set("02.03.2024");
  tk->call({o.apply_button(), "invoke"});
  EXPECT_EQ(card(*tk, "availability"), "50,00000 %");
  // The chosen dates are those of the data; 3 March is none of them, so the
  // range is set the way a reload keeps a chosen day.
  EXPECT_EQ(tk->call({o.start_combo(), "cget", "-values"}), "Alle 02.03.2024 04.03.2024");
  o.start_date_var().set("04.03.2024");
  o.end_date_var().set("04.03.2024");
  tk->call({o.apply_button(), "invoke"});
  EXPECT_EQ(card(*tk, "outages"), "1");
  EXPECT_EQ(card(*tk, "availability"), "66,66667 %");
  EXPECT_EQ(card(*tk, "downtime"), "2 h 00 min");
  EXPECT_EQ(shown(*tk, info(*tk, "result")),
            "1 Ausfall\nAusfallzeit 2:00:00\nProvider 1 · LAN 0\n"
            "1 Ausfall zählt nur zum Teil: 93600 s liegen außerhalb des Zeitraums oder der Monitorlaufzeit.");
  EXPECT_EQ(o.filtered_outages().size(), 1u);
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
  EXPECT_EQ(shown(*tk, info(*tk, "coverage_caption")), "Lief 10 h 00 min \xC2\xB7 lief nicht 14 h 00 min");

  // A day between the sessions: nothing ran, the bar is all gap.
  o.start_date_var().set("02.03.2024");
  o.end_date_var().set("02.03.2024");
  tk->call({o.apply_button(), "invoke"});
  EXPECT_EQ(canvas_texts(*tk, bar), "100,0 %|");
  EXPECT_EQ(tk->call({bar, "itemcget", "gap_text", "-text"}), "100,0 %");
  EXPECT_EQ(card(*tk, "coverage"), "0,00 %");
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
  EXPECT_EQ(shown(*tk, info(*tk, "coverage_caption")), "Keine belastbare Zeitbasis");
  EXPECT_EQ(card(*tk, "availability"), "\xE2\x80\x93");
}

// 2 % of a day: 28 min 48 s of monitor session on the chosen day. The running
// part is a sliver too narrow for its text, so only the gap's text is written.
TEST_F(OverviewTest, CoverageBarAtTwoPercentShowsOnlyTheGapText) {
  write_bytes(logs() / "Linkwacht Log 2024-03-1.txt",
              "01.03.2024 08:00:00 Log Start\nPing Target 1: 8.8.8.8\n01.03.2024 08:28:48 Log End\n"
              "Failure Count 0\n");
  start(logs());
  OverviewTab& o = app->overview();
  const std::string& bar = o.coverage_canvas();
  o.start_date_var().set("01.03.2024");
  o.end_date_var().set("01.03.2024");
  for (const char* geometry : {"1260x820", "920x650"}) {
    tk->call({"wm", "geometry", ".", geometry});
    pump(*tk, 200);
    tk->call({o.apply_button(), "invoke"});  // the bar is drawn at its width of the moment
    EXPECT_EQ(card(*tk, "coverage"), "2,00 %");
    EXPECT_EQ(canvas_texts(*tk, bar), "98,0 %|") << geometry;
    EXPECT_EQ(tk->call({bar, "itemcget", "gap_text", "-text"}), "98,0 %");
    // Running part from x0 = 1 to 2 % of the way to x1 = width - 2, 4.44 px
    // on a 225-pixel canvas; the gap part takes the rest.
    const double width = std::max<long long>(225, tk->call_int({"winfo", "width", bar}));
    const double split = 1 + (width - 3) * 0.02;
    const tk::Obj running = tk->call_obj({bar, "coords", "running"});
    const tk::Obj gap = tk->call_obj({bar, "coords", "gap"});
    ASSERT_EQ(running.elements().size(), 4u);
    ASSERT_EQ(gap.elements().size(), 4u);
    EXPECT_DOUBLE_EQ(std::stod(running.elements()[0].str()), 1);
    EXPECT_NEAR(std::stod(running.elements()[2].str()), split, 1e-6) << geometry;
    EXPECT_LT(split - 1, 44);
    EXPECT_NEAR(std::stod(gap.elements()[0].str()), split, 1e-6);
    EXPECT_DOUBLE_EQ(std::stod(gap.elements()[2].str()), width - 2);
    EXPECT_EQ(tk->call({bar, "itemcget", "running", "-fill"}), "#16856E");
  }
  EXPECT_EQ(shown(*tk, info(*tk, "coverage_caption")), "Lief 28 min 48 s \xC2\xB7 lief nicht 23 h 31 min");
}

// The six key figures stand in one row at every window size, so that the
// dashboard keeps its height; in the smallest window in smaller fonts, with
// the ten-year texts as wide as they get. No title or value is cut, no font
// falls below 8 points.
TEST_F(OverviewTest, KeyFiguresStandInOneRowAtEveryWindowSize) {
  write_log(logs(), 1, 2);
  start(logs());
  OverviewTab& o = app->overview();
  const std::string row = PAGE + ".cards";
  const auto texts_fit = [&](const std::string& where) {
    long long top = -1;
    for (const char* key : {"availability", "coverage", "downtime", "outages", "longest", "monitoring"}) {
      const std::string card = row + "." + key;
      if (top < 0) top = tk->call_int({"winfo", "y", card});
      EXPECT_EQ(tk->call_int({"winfo", "y", card}), top) << where << " " << key;
      for (const char* part : {".title", ".value"}) {
        const std::string label = card + part;
        EXPECT_GE(tk->call_int({"winfo", "width", label}), tk->call_int({"winfo", "reqwidth", label})) << where << key << part;
        EXPECT_LE(tk->call_int({"winfo", "x", label}) + tk->call_int({"winfo", "width", label}),
                  tk->call_int({"winfo", "width", card})) << where << key << part;
        const std::string style = tk->call({label, "cget", "-style"});
        const tk::Obj font = tk->call_obj({"ttk::style", "lookup", style, "-font"});
        EXPECT_GE(tk->call_int({"font", "actual", font, "-size"}), 8) << where << key << part;
      }
      // A title on two lines breaks between words.
      const std::string title = tk->call({card + ".title", "cget", "-text"});
      const std::string wrap_text = tk->call({card + ".title", "cget", "-wraplength"});  // "" when never set
      const long long wrap = wrap_text.empty() ? 0 : std::stoll(wrap_text);
      if (wrap > 0) {
        const tk::Obj font = tk->call_obj({"ttk::style", "lookup", tk->call({card + ".title", "cget", "-style"}), "-font"});
        std::size_t start = 0;
        while (start < title.size()) {
          const std::size_t end = std::min(title.find(' ', start), title.size());
          EXPECT_LE(tk->call_int({"font", "measure", font, title.substr(start, end - start)}), wrap) << where << key;
          start = end + 1;
        }
      }
    }
  };
  struct Case {
    int width, height;
    bool ten_years;  // the widest texts of ten years of logs
    std::size_t look;
  };
  for (const Case& c : {Case{1260, 820, false, 0}, {1260, 820, true, 0}, {920, 650, false, 1}, {920, 650, true, 1},
                        {1000, 700, false, 0}}) {
    tk->call({"wm", "geometry", ".", std::to_string(c.width) + "x" + std::to_string(c.height)});
    if (c.ten_years) {
      for (const auto& [key, text] : {std::pair{"availability", "100,00000 %"}, {"coverage", "100,00 %"},
                                      {"downtime", "1149 T 13 h"}, {"outages", "292137"}, {"longest", "1149 T 13 h"},
                                      {"monitoring", "3481 T 03 h"}})
        tk->call({"set", tk->call({row + "." + key + ".value", "cget", "-textvariable"}), text});
      o._fit_cards();
    } else {
      tk->call({o.apply_button(), "invoke"});
    }
    tk->call({"update"});
    pump(*tk, 200);
    const std::string where = std::to_string(c.width) + (c.ten_years ? " ten years " : " ");
    EXPECT_EQ(o.card_columns(), 6) << where;
    EXPECT_EQ(o.card_look(), c.look) << where;
    texts_fit(where);
    // The row the cards no longer take goes to the dashboard: in two rows
    // the smallest window left it 264 px.
    if (c.width == 920) {
      EXPECT_GE(tk->call_int({"winfo", "height", o.chart_canvas().canvas()}), 330) << where;
    }
  }
  // A row too narrow even for the smaller fonts: the titles break between
  // their words, and at last the cards take two rows of three.
  tk->call({"wm", "geometry", ".", "920x650"});
  tk->call({"update"});
  for (const auto& [width, look, columns] : {std::tuple{760, 2u, 6}, {480, 0u, 3}}) {
    tk->call({"pack", "configure", row, "-fill", "none", "-anchor", "w"});
    tk->call({row, "configure", "-width", width, "-height", 160});
    tk->call({"grid", "propagate", row, 0});
    tk->call({"update"});
    pump(*tk, 100);
    EXPECT_EQ(o.card_look(), look) << width;
    EXPECT_EQ(o.card_columns(), columns) << width;
  }
}

// Saved through Tk's own dialog with the file name typed in; the dialog adds
// ".png" to a name without extension, and a BMP is the whole figure.
TEST_F(OverviewTest, SavesTheFigureThroughTheSaveDialog) {
  write_log(logs(), 1, 2);
  start(logs());
  OverviewTab& o = app->overview();
  ASSERT_TRUE(pump_until(*tk, [&] { return o.chart_canvas().render_count() > 0; }));
  fs::path out = dir / "out";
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

  // A full disk (a tiny tmpfs of its own, where mounting is allowed): the
  // message names the reason like the outage export's does.
  const fs::path small = dir / "small";
  fs::create_directories(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") == 0) {
    out = small;
    save_as("Voll.png", message);
    EXPECT_EQ(message.rfind("Bildexport fehlgeschlagen:\nOSError: ", 0), 0u) << message;
    EXPECT_NE(message.find("(Kein Speicherplatz auf dem Datenträger)"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(small / "Voll.png"));
    ::umount2(small.c_str(), MNT_DETACH);
  }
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


class SliderDefaultTest : public AppTest {
 protected:
  // A monitor settings file under the test's LOCALAPPDATA that names
  // `folder`, with the minimum outage length when given.
  void write_monitor_config(const std::string& name, const fs::path& folder, std::optional<int> minimum) {
    std::string settings = "<setting name=\"LogFileFolder\"><value>" + folder.string() + "</value></setting>";
    if (minimum) settings += "<setting name=\"LogMinLength\"><value>" + std::to_string(*minimum) + "</value></setting>";
    write_bytes(dir / "local" / "Linkwacht" / name / "user.config",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration><userSettings><Settings>" + settings +
                    "</Settings></userSettings></configuration>");
  }
  OverviewTab& o() { return app->overview(); }
  long long slider() { return o().duration_filter_var().get(); }
  std::string label() { return shown(*tk, PAGE + ".filter.duration.label"); }
  std::string title() { return shown(*tk, PAGE + ".filter.duration_caption"); }
  std::string outages() { return card(*tk, "outages"); }
  // What a drag does: the scale's own set, which writes the variable and runs its command.
  void move_slider(double value) { tk->call({o().duration_scale(), "set", value}); }
  void press_f5() {
    reload_by([&] { tk->call({"event", "generate", app->notebook(), "<F5>"}); });
  }
  // Datei > Logordner wählen …, the folder typed into Tk's own directory dialog.
  void choose_folder(const fs::path& folder) {
    const std::string dialog = ".__tk_choosedir";
    reload_by([&] {
      with_dialog([&] { tk->call({".menubar.file", "invoke", 0}); },
                  [&] {
                    if (tk->call({"winfo", "exists", dialog}) != "1" ||
                        tk->call({"winfo", "viewable", dialog}) != "1")
                      return false;
                    const std::string entry = dialog + ".contents.f2.ent";
                    tk->call({entry, "delete", 0, "end"});
                    tk->call({entry, "insert", 0, folder.string()});
                    tk->call({dialog + ".contents.f2.ok", "invoke"});
                    return false;
                  });
    });
  }
};

TEST_F(SliderDefaultTest, FollowsTheMonitorSettingWhileTheUserLeavesTheSliderAtIt) {
  write_bytes(logs() / "Linkwacht Log 2024-03-1.txt", log_with_outages(1, {45, 90, 300}));
  write_monitor_config("Monitor_2.4.1", logs(), 120);
  start(std::nullopt);
  EXPECT_EQ(app->evaluation().source, logs());
  EXPECT_EQ(title(), "Mindestdauer (Monitor: 2 min 00 s)");
  EXPECT_EQ(slider(), 120);
  EXPECT_EQ(label(), "ab 2 min 00 s");
  EXPECT_EQ(outages(), "1");  // 45 s and 90 s are below the default
  EXPECT_EQ(app->settings().settings_vars()["filter_default"].get(), "2 min 00 s");

  // Left at the default, the slider follows the setting from 120 to 60 s.
  write_monitor_config("Monitor_2.4.1", logs(), 60);
  press_f5();
  EXPECT_EQ(title(), "Mindestdauer (Monitor: 1 min 00 s)");
  EXPECT_EQ(slider(), 60);
  EXPECT_EQ(label(), "ab 1 min 00 s");
  EXPECT_EQ(outages(), "2");
  EXPECT_EQ(app->settings().settings_vars()["filter_default"].get(), "1 min 00 s");

  // The user's own value stays when the logs change and when the setting changes.
  move_slider(30);
  write_bytes(logs() / "Linkwacht Log 2024-03-2.txt", log_with_outages(2, {40}));
  press_f5();
  EXPECT_EQ(app->evaluation().parsed.outages.size(), 4u);
  EXPECT_EQ(slider(), 30);
  EXPECT_EQ(label(), "ab 30 s");
  EXPECT_EQ(outages(), "4");
  write_monitor_config("Monitor_2.4.1", logs(), 90);
  press_f5();
  EXPECT_EQ(title(), "Mindestdauer (Monitor: 1 min 30 s)");
  EXPECT_EQ(slider(), 30);

  // Back at the default (a drag leaves a fraction, cut off): it follows again.
  move_slider(90.6);
  write_monitor_config("Monitor_2.4.1", logs(), 100);
  press_f5();
  EXPECT_EQ(slider(), 100);
  EXPECT_EQ(label(), "ab 1 min 40 s");
  EXPECT_EQ(outages(), "1");

  // A setting removed: the default is 0, and the slider left at 100 follows.
  write_monitor_config("Monitor_2.4.1", logs(), std::nullopt);
  press_f5();
  EXPECT_EQ(title(), "Mindestdauer");
  EXPECT_EQ(slider(), 0);
  EXPECT_EQ(label(), "ab 0 s");
  EXPECT_EQ(outages(), "4");
}

TEST_F(SliderDefaultTest, AnotherFolderBringsItsDefaultWhateverTheUserSet) {
  const fs::path other = dir / "Andere Logs";
  const fs::path bare = dir / "Ohne Einstellungen";
  write_bytes(logs() / "Linkwacht Log 2024-03-1.txt", log_with_outages(1, {45, 90, 300}));
  write_bytes(other / "Linkwacht Log 2024-03-2.txt", log_with_outages(2, {20, 40, 600}));
  write_bytes(bare / "Linkwacht Log 2024-03-3.txt", log_with_outages(3, {20, 40}));
  write_monitor_config("Monitor_A", logs(), 120);
  write_monitor_config("Monitor_B", other, 30);
  start(logs());
  EXPECT_EQ(slider(), 120);

  move_slider(300);
  choose_folder(other);
  EXPECT_EQ(app->evaluation().source, other);
  EXPECT_EQ(title(), "Mindestdauer (Monitor: 30 s)");
  EXPECT_EQ(slider(), 30);
  EXPECT_EQ(label(), "ab 30 s");
  EXPECT_EQ(outages(), "2");

  // The same folder again, through a symbolic link: not another folder, so
  // the user's value stays.
  move_slider(45);
  const fs::path link = dir / "Verweis";
  fs::create_directory_symlink(other, link);
  choose_folder(link);
  EXPECT_EQ(app->evaluation().source, link);
  EXPECT_EQ(slider(), 45);
  EXPECT_EQ(label(), "ab 45 s");
  EXPECT_EQ(outages(), "1");

  // A folder that no settings file names: default 0, taken at once.
  move_slider(500);
  choose_folder(bare);
  EXPECT_EQ(title(), "Mindestdauer");
  EXPECT_EQ(slider(), 0);
  EXPECT_EQ(label(), "ab 0 s");
  EXPECT_EQ(outages(), "2");
  EXPECT_EQ(app->settings().settings_vars()["filter_default"].get(), "0 s");

  // And back: the first folder's default again, though the user had left 0 alone.
  choose_folder(logs());
  EXPECT_EQ(slider(), 120);
}

TEST_F(SliderDefaultTest, ADefaultBeyondTheLongestOutageStaysTheFilterAcrossReloads) {
  write_bytes(logs() / "Linkwacht Log 2024-03-1.txt", log_with_outages(1, {45, 300}));
  write_monitor_config("Monitor_2.4.1", logs(), 900);
  start(logs());
  EXPECT_EQ(tk->call({o().duration_scale(), "cget", "-to"}), "300");
  EXPECT_EQ(slider(), 900);
  EXPECT_EQ(label(), "ab 15 min 00 s");
  EXPECT_EQ(outages(), "0");
  press_f5();
  EXPECT_EQ(slider(), 900);
  EXPECT_EQ(outages(), "0");
  // "Zurücksetzen" returns to it after the user's own value.
  move_slider(10);
  EXPECT_EQ(slider(), 10);
  tk->call({o().reset_button(), "invoke"});
  EXPECT_EQ(slider(), 900);
  EXPECT_EQ(label(), "ab 15 min 00 s");
}

}  // namespace
}  // namespace linkwacht::testing
