// The controls that have to work on years of data, driven through the real
// widgets: the file type chosen in Tk's own save dialog, typed dates, the
// duration slider's focus and key steps, the wheel over a long table and the
// horizontal scrollbar of a narrow window.
#include "app_fixture.h"
#include "core/analytics.h"
#include "foundation/file_io.h"
#include "foundation/text.h"
#include "gui/save_dialog.h"
#include "gui/tabs/outages.h"
#include "gui/tabs/overview.h"
#include "gui/tabs/quality.h"

namespace linkwacht::testing {
namespace {

const std::string FILE_DIALOG = ".__tk_filedialog";
const std::string MESSAGE_BOX = ".__tk__messagebox";
const std::string ENTRY = FILE_DIALOG + ".contents.f2.ent";
const std::string TYPE_BUTTON = FILE_DIALOG + ".contents.f2.menu";

class ControlsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    write_log(logs(), 1, 2);
    write_log(logs(), 5, 3);
    start(logs());
  }

  std::string card(const std::string& key) {
    const std::string label = ".notebook.overview.cards." + key + ".value";
    return tk->call({"set", tk->call({label, "cget", "-textvariable"})});
  }

  // Real key presses into the focused widget, as a keyboard gives them.
  void press(const std::string& widget, const std::string& event) {
    tk->call({"focus", "-force", widget});
    tk->call({"update"});
    tk->call({"event", "generate", widget, event});
    tk->call({"update"});
  }
  void type_text(const std::string& widget, const std::string& text) {
    for (const char c : text) press(widget, c == '.' ? "<KeyPress-period>" : std::string("<KeyPress-") + c + ">");
  }

  // Answers the next message box with OK and hands back its text.
  std::function<bool()> answer_box(std::string& text) {
    return [this, &text] {
      if (tk->call({"winfo", "exists", MESSAGE_BOX}) != "1" || tk->call({"winfo", "ismapped", MESSAGE_BOX}) != "1")
        return false;
      text = tk->call({MESSAGE_BOX + ".msg", "cget", "-text"});
      tk->call({MESSAGE_BOX + ".ok", "invoke"});
      return true;
    };
  }

  struct DialogSeen {
    std::string proposed;     // the entry's name once the type was chosen
    std::string type_button;  // the type menubutton's text then
    std::string message;      // the box that reported the result
  };

  // Opens a save dialog by `open`, picks the type whose label starts with
  // `type` from the dialog's own type menu (none: keep), types `name` and
  // presses OK, then answers the result box.
  DialogSeen save_through_dialog(const std::function<void()>& open, const std::string& type, const fs::path& name,
                                 const std::function<bool()>& finished) {
    DialogSeen seen;
    bool named = false;
    auto box = answer_box(seen.message);
    with_dialog(
        [&] {
          open();
          // Until the result box is answered: only this dialog's timer answers it.
          pump_until(*tk, [&] { return !seen.message.empty() && finished(); }, 20000);
        },
        [&] {
          if (named) return box();
          if (tk->call({"winfo", "exists", FILE_DIALOG}) != "1" || tk->call({"winfo", "viewable", FILE_DIALOG}) != "1")
            return false;
          if (!type.empty()) {
            const std::string menu = TYPE_BUTTON + ".m";
            tk->call({menu, "invoke", tk->call({menu, "index", type + "*"})});
          }
          seen.proposed = tk->call({ENTRY, "get"});
          seen.type_button = tk->call({TYPE_BUTTON, "cget", "-text"});
          tk->call({ENTRY, "delete", 0, "end"});
          tk->call({ENTRY, "insert", 0, path_text(name)});
          named = true;
          tk->call({FILE_DIALOG + ".contents.f2.ok", "invoke"});
          return false;
        });
    return seen;
  }
};

// Every save dialog of the window: the chosen type changes the proposed
// name and decides the extension of a name typed without one.
TEST_F(ControlsTest, SaveDialogsWriteTheChosenType) {
  OverviewTab& o = app->overview();
  ASSERT_TRUE(pump_until(*tk, [&] { return o.chart_canvas().render_count() > 0; }));
  const fs::path out = dir / "out";
  fs::create_directories(out);
  struct Case {
    const char* what;
    std::function<void()> open;
    const char* type;
    const char* proposed;
    const char* type_button;
    const char* typed;
    const char* written;
    const char* starts_with;
  };
  const Case cases[] = {
      {"outage export", [&] { tk->call({"event", "generate", app->notebook(), "<Control-e>"}); }, "JSON",
       "Linkwacht-Ausfaelle.json", "JSON (*.json)", "bericht", "bericht.json", "["},
      {"outage export", [&] { tk->call({"event", "generate", app->notebook(), "<Control-e>"}); }, "XML",
       "Linkwacht-Ausfaelle.xml", "XML (*.xml)", "liste", "liste.xml", "<?xml"},
      {"chart export", [&] { tk->call({".menubar.file", "invoke", 4}); }, "SVG", "Linkwacht-Diagramme.svg",
       "SVG (*.svg)", "bild", "bild.svg", "<?xml"},
      {"chart export", [&] { tk->call({".menubar.file", "invoke", 4}); }, "JPEG", "Linkwacht-Diagramme.jpg",
       "JPEG (*.jpg)", "foto", "foto.jpg", "\xFF\xD8"},
      // A typed extension wins over the chosen type.
      {"chart export", [&] { tk->call({".menubar.file", "invoke", 4}); }, "SVG", "Linkwacht-Diagramme.svg",
       "SVG (*.svg)", "bild.png", "bild.png", "\x89PNG"},
      {"report", [&] { tk->call({".menubar.file", "invoke", 5}); }, "", "Linkwacht-Bericht.pdf",
       "Bericht (vollständig) (*.pdf)", "bericht", "bericht.pdf", "%PDF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " as " + c.written);
    const fs::path written = out / c.written;
    const DialogSeen seen = save_through_dialog(c.open, c.type, out / c.typed, [&] { return fs::exists(written); });
    EXPECT_EQ(seen.proposed, c.proposed);
    EXPECT_EQ(seen.type_button, c.type_button);
    ASSERT_TRUE(pump_until(*tk, [&] { return !app->reporting() && !seen.message.empty(); }, 20000));
    EXPECT_NE(seen.message.find(path_text(written)), std::string::npos) << seen.message;
    ASSERT_TRUE(fs::exists(written));
    const std::string start(c.starts_with);
    EXPECT_EQ(read_bytes(written).substr(0, start.size()), start);
    if (std::string(c.typed) != c.written) {
      EXPECT_FALSE(fs::exists(out / c.typed)) << "written without extension";
    }
  }
}

TEST(SaveDialogExtension, ABareNameTakesTheChosenTypesExtension) {
  const std::vector<SaveFileType> types = {{"CSV", ".csv"}, {"JSON", ".json"}};
  struct Case {
    const char *chosen, *type, *expected;
  } cases[] = {
      {"/tmp/bericht", "JSON", "/tmp/bericht.json"}, {"/tmp/bericht", "CSV", "/tmp/bericht.csv"},
      {"/tmp/bericht.csv", "JSON", "/tmp/bericht.csv"}, {"/tmp/bericht", "unbekannt", "/tmp/bericht.csv"},
      {"", "JSON", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::with_type_extension(c.chosen, c.type, types), c.expected) << c.chosen;
}

// Typed dates filter like picked ones; a day that does not exist is refused
// in German, by the filter and by the report, and changes nothing.
TEST_F(ControlsTest, DatesCanBeTypedAndAreChecked) {
  OverviewTab& o = app->overview();
  ASSERT_EQ(card("outages"), "5");
  const std::string combo = o.start_combo();
  EXPECT_EQ(tk->call({combo, "cget", "-values"}), "Alle 01.03.2024 05.03.2024");  // the list stays
  tk->call({combo, "delete", 0, "end"});
  type_text(combo, "5.3.2024");
  EXPECT_EQ(tk->call({combo, "get"}), "5.3.2024");
  press(combo, "<KeyPress-Return>");
  EXPECT_EQ(card("outages"), "3");
  EXPECT_EQ(o.start_date_var().get(), "05.03.2024");

  // A day between the days of the logs is a valid bound as well.
  tk->call({combo, "delete", 0, "end"});
  type_text(combo, "02.03.2024");
  press(combo, "<KeyPress-Return>");
  EXPECT_EQ(card("outages"), "3");

  const int applied = o.applications();
  for (const char* bad : {"31.02.2024", "5.3.24", "05.13.2024"}) {
    SCOPED_TRACE(bad);
    tk->call({combo, "delete", 0, "end"});
    type_text(combo, bad);
    std::string message;
    with_dialog([&] { press(combo, "<KeyPress-Return>"); }, answer_box(message));
    EXPECT_EQ(message, std::string("Das Datum „") + bad +
                           "“ unter „Zeitraum von“ ist kein gültiger Tag.\nBitte als TT.MM.JJJJ eingeben "
                           "(zum Beispiel 01.03.2024) oder „Alle“ wählen.");
    EXPECT_EQ(o.applications(), applied);
    EXPECT_EQ(card("outages"), "3");
    // The report refuses it before any save dialog.
    with_dialog([&] { tk->call({".menubar.file", "invoke", 5}); }, answer_box(message));
    EXPECT_EQ(message.substr(0, message.find('\n')),
              std::string("Das Datum „") + bad + "“ unter „Zeitraum von“ ist kein gültiger Tag.");
    EXPECT_EQ(tk->call({"winfo", "exists", FILE_DIALOG}), "0");
    EXPECT_FALSE(app->reporting());
  }
}

// A click gives the slider the keyboard; the keys step by 1, 10 and 60 s.
TEST_F(ControlsTest, SliderTakesFocusOnClickAndStepsByKeys) {
  OverviewTab& o = app->overview();
  const std::string scale = o.duration_scale();
  const std::string label = ".notebook.overview.filter.duration.label";
  tk->call({"focus", "-force", o.apply_button()});
  tk->call({"update"});
  ASSERT_EQ(tk->call({"focus"}), o.apply_button());
  tk->call({"event", "generate", scale, "<ButtonPress-1>", "-x", 2, "-y", 5});
  tk->call({"event", "generate", scale, "<ButtonRelease-1>", "-x", 2, "-y", 5});
  tk->call({"update"});
  EXPECT_EQ(tk->call({"focus"}), scale);

  tk->call({scale, "configure", "-to", 17999});
  o.duration_filter_var().set(0);
  struct Step {
    const char* key;
    long long value;
  } steps[] = {{"<KeyPress-Prior>", 60},       {"<KeyPress-Prior>", 120},      {"<Shift-KeyPress-Left>", 110},
               {"<Shift-KeyPress-Right>", 120}, {"<KeyPress-Right>", 121},      {"<KeyPress-Next>", 61},
               {"<KeyPress-Next>", 1},          {"<KeyPress-Next>", 0},         {"<Shift-KeyPress-Left>", 0}};
  for (const Step& s : steps) {
    tk->call({"event", "generate", scale, s.key});
    tk->call({"update"});
    EXPECT_EQ(o.duration_filter_var().get(), s.value) << s.key;
  }
  press(scale, "<KeyPress-Prior>");
  press(scale, "<KeyPress-Prior>");
  EXPECT_EQ(tk->call({"set", tk->call({label, "cget", "-textvariable"})}), "ab 2 min 00 s");
  tk->call({o.apply_button(), "invoke"});
  EXPECT_EQ(o.current_filter().minimum_duration_seconds, 120);
}

std::vector<Outage> many_outages(int count) {
  std::vector<Outage> outages;
  for (int i = 0; i < count; ++i) {
    Outage o;
    o.start = make_datetime(2024, 3, 1 + i / 1440, (i / 60) % 24, i % 60);
    o.duration_seconds = 30 + i % 90;
    o.cause = Cause::provider;
    o.router_ip = "192.168.178.1";
    outages.push_back(o);
  }
  return outages;
}

// The wheel scrolls the table under the pointer: X11's buttons 4 and 5,
// <MouseWheel> elsewhere, sideways with Shift.
TEST_F(ControlsTest, WheelScrollsTheTable) {
  tk->call({app->notebook(), "select", ".notebook.outages"});
  tk->call({"wm", "geometry", ".", "920x650"});
  app->outages().show_outages(std::make_shared<const std::vector<Outage>>(many_outages(2000)));
  tk->call({"update"});
  SortableTable& table = *app->outages().table();
  const std::string body = table.body();
  const auto top = [&] { return tk->call_double({body, "canvasy", 0}); };
  const auto left = [&] { return tk->call_double({body, "canvasx", 0}); };
  ASSERT_EQ(top(), 0);
  const auto wheel = [&](const std::string& widget, std::vector<tk::Arg> event) {
    std::vector<tk::Arg> call = {"event", "generate", widget};
    call.insert(call.end(), event.begin(), event.end());
    call.insert(call.end(), {"-x", 40, "-y", 20});
    tk->call(call);
    tk->call({"update"});
  };
  wheel(body, {"<Button-5>"});
  const double one = top();
  EXPECT_GT(one, 0);
  // Each notch moves the same few units (the canvas rounds to pixels).
  wheel(body, {"<Button-5>"});
  EXPECT_NEAR(top(), 2 * one, 4);
  wheel(body, {"<Button-4>"});
  EXPECT_NEAR(top(), one, 4);
  wheel(body, {"<MouseWheel>", "-delta", -240});
  EXPECT_NEAR(top(), 3 * one, 4);
  wheel(table.header(), {"<MouseWheel>", "-delta", 120});
  EXPECT_NEAR(top(), 2 * one, 4);
  // Rows that scrolled into view are drawn.
  EXPECT_GT(detail::TableProbe::drawn_rows(table).second, 0u);
  EXPECT_FALSE(tk->call_obj({body, "find", "overlapping", 0, top() + 1, 900, top() + 200}).elements().empty());

  ASSERT_EQ(left(), 0);
  wheel(body, {"<Shift-Button-5>"});
  EXPECT_GT(left(), 0);
  EXPECT_EQ(tk->call_double({table.header(), "canvasx", 0}), left());
  wheel(body, {"<Shift-Button-4>"});
  EXPECT_EQ(left(), 0);
}

// At 920 px the outage columns are wider than the view: a horizontal bar
// appears, moves heading and rows together and goes again when they fit.
TEST_F(ControlsTest, HorizontalScrollbarWhereColumnsExceedTheView) {
  tk->call({app->notebook(), "select", ".notebook.outages"});
  tk->call({"wm", "geometry", ".", "920x650"});
  app->outages().show_outages(std::make_shared<const std::vector<Outage>>(many_outages(50)));
  pump(*tk, 100);
  SortableTable& table = *app->outages().table();
  const std::string bar = table.xscrollbar();
  ASSERT_EQ(tk->call({"winfo", "ismapped", bar}), "1");
  EXPECT_GT(tk->call_int({"winfo", "width", bar}), 300);
  const std::vector<std::size_t> visible = table.visible_columns();
  const std::string last_key = table.columns()[visible.back()].key;

  // Dragging the bar's thumb to the right end shows the last column.
  const long long width = tk->call_int({"winfo", "width", bar});
  const long long height = tk->call_int({"winfo", "height", bar});
  const long long thumb = static_cast<long long>(tk->call_double({"lindex", tk->call({bar, "get"}), 0}) * width) + 20;
  tk->call({"event", "generate", bar, "<ButtonPress-1>", "-x", thumb, "-y", height / 2});
  tk->call({"event", "generate", bar, "<B1-Motion>", "-x", width * 3, "-y", height / 2});
  tk->call({"event", "generate", bar, "<ButtonRelease-1>", "-x", width * 3, "-y", height / 2});
  tk->call({"update"});
  const double shifted = tk->call_double({table.body(), "canvasx", 0});
  EXPECT_GT(shifted, 0);
  EXPECT_EQ(tk->call_double({table.header(), "canvasx", 0}), shifted);
  EXPECT_NEAR(tk->call_double({"lindex", tk->call({bar, "get"}), 1}), 1.0, 1e-9);
  // A click on the last heading now sorts by the last column.
  const long long header_width = tk->call_int({"winfo", "width", table.header()});
  tk->call({"event", "generate", table.header(), "<Button-1>", "-x", header_width - 20, "-y", 10});
  tk->call({"update"});
  ASSERT_TRUE(table.sort_key());
  EXPECT_EQ(*table.sort_key(), last_key);

  tk->call({"wm", "geometry", ".", "1600x1000"});
  pump(*tk, 200);
  EXPECT_EQ(tk->call({"winfo", "ismapped", bar}), "0");
  EXPECT_EQ(tk->call_double({table.body(), "canvasx", 0}), 0);
}

// The data-quality list gets the same bar when its columns do not fit.
TEST_F(ControlsTest, QualityListGetsAHorizontalScrollbarWhenNeeded) {
  QualityTab& q = app->quality();
  tk->call({app->notebook(), "select", ".notebook.quality"});
  tk->call({"wm", "geometry", ".", "920x650"});
  pump(*tk, 100);
  const std::string tree = q.warning_tree();
  const std::string bar = q.warning_xscrollbar();
  // Columns pushed to their minimum width cannot all fit.
  for (const tk::Obj& column : tk->call_obj({tree, "cget", "-columns"}).elements())
    tk->call({tree, "column", column, "-minwidth", 400, "-width", 400});
  pump(*tk, 100);
  ASSERT_EQ(tk->call({"winfo", "ismapped", bar}), "1");
  tk->call({tree, "xview", "moveto", 1});
  tk->call({"update"});
  EXPECT_GT(tk->call_double({"lindex", tk->call({bar, "get"}), 0}), 0);
  for (const tk::Obj& column : tk->call_obj({tree, "cget", "-columns"}).elements())
    tk->call({tree, "column", column, "-minwidth", 20, "-width", 60});
  pump(*tk, 100);
  EXPECT_EQ(tk->call({"winfo", "ismapped", bar}), "0");
}

}  // namespace
}  // namespace linkwacht::testing
