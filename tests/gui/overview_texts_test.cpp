// The overview's texts at the window's sizes: nothing cut, the coverage bar
// drawn for the width it has now.
#include "app_fixture.h"
#include "foundation/text.h"
#include "gui/tabs/overview.h"

namespace linkwacht::testing {
namespace {

class OverviewTextsTest : public AppTest {
 protected:
  void resize(int width, int height) {
    tk->call({"wm", "geometry", ".", std::to_string(width) + "x" + std::to_string(height)});
    tk->call({"update"});
    pump(*tk, 150);
    tk->call({"update"});
  }
  long long number(std::initializer_list<tk::Arg> args) { return tk->call_obj(args).to_int(); }
};

TEST_F(OverviewTextsTest, SliderLabelAndCoverageBarFollowTheWindowSize) {
  write_log(logs(), 1, 2);
  write_log(logs(), 4, 1);  // days without a session: a gap share on the bar
  start(logs());
  OverviewTab& o = app->overview();
  const std::string label = o.duration_scale().substr(0, o.duration_scale().rfind('.')) + ".label";
  const std::string font = tk->call({"ttk::style", "lookup", "Muted.TLabel", "-font", "", "TkDefaultFont"});
  for (const auto& [w, h] : {std::pair{1260, 820}, {1100, 750}, {920, 650}}) {
    resize(w, h);
    // The longest text the slider shows below five hours.
    tk->call({"set", tk->call({label, "cget", "-textvariable"}), "ab 4 h 59 min"});
    tk->call({"update"});
    EXPECT_GE(number({"winfo", "width", label}), number({"font", "measure", font, "ab 4 h 59 min"})) << w;
    EXPECT_GE(number({"winfo", "width", label}), number({"font", "measure", font, "ab 1 min 40 s"})) << w;

    const std::string bar = o.coverage_canvas();
    const long long width = number({"winfo", "width", bar});
    const auto gap = tk->call_obj({bar, "coords", "gap"}).elements();
    ASSERT_EQ(gap.size(), 4u) << w;
    EXPECT_NEAR(gap[2].to_double(), static_cast<double>(width - 2), 1.0) << w << ": drawn for another width";
    const auto running = tk->call_obj({bar, "coords", "running"}).elements();
    ASSERT_EQ(running.size(), 4u);
    const double share = (running[2].to_double() - running[0].to_double()) / (gap[2].to_double() - running[0].to_double());
    EXPECT_GT(share, 0.01);
    EXPECT_LT(share, 0.99);
  }
  // Shrunk again after the small size: still drawn for the width it has.
  resize(1260, 820);
  resize(920, 650);
  const std::string bar = o.coverage_canvas();
  const auto gap = tk->call_obj({bar, "coords", "gap"}).elements();
  ASSERT_EQ(gap.size(), 4u);
  EXPECT_NEAR(gap[2].to_double(), static_cast<double>(number({"winfo", "width", bar}) - 2), 1.0);
}

// A wrapped label asks for its longest line plus its own padding: wrapped at
// the column's whole width, a full line lost its last letter.
TEST_F(OverviewTextsTest, InfoTextsWrapInsideTheirLabels) {
  write_log(logs(), 1, 2);
  start(logs());
  std::string content;
  for (const tk::Obj& child : tk->call_obj({"winfo", "children", ".notebook.overview.split.info"}).elements())
    if (child.str().find(".scroll") != std::string::npos) content = child.str() + ".content";
  ASSERT_FALSE(content.empty());
  const std::string assessment = content + ".assessment";
  tk->call({"set", tk->call({assessment, "cget", "-textvariable"}),
            "75,89 % des Zeitraums überwacht. 292137 Ausfälle verursachten zusammen 94 T 02 h Ausfallzeit. "
            "Der längste dauerte 1149 T 13 h. Ein Wort ein Wort ein Wort ein Wort ein Wort ein Wort ein Wort i l"});
  int checked = 0;
  for (int w = 1090; w <= 1130; w += 3) {
    resize(w, 750);
    for (const char* name : {".assessment", ".result", ".source", ".suggestions"}) {
      const std::string label = content + name;
      if (tk->call({"winfo", "ismapped", label}) != "1") continue;
      EXPECT_GE(number({"winfo", "width", label}), number({"winfo", "reqwidth", label})) << w << name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}

// The data source's folder breaks after its separators at the column's
// width, never inside a folder's name, and anew when the width changes.
TEST_F(OverviewTextsTest, SourceFolderBreaksAtSeparators) {
  const fs::path deep = dir / "Protokolle des Anschlusses" / "Linkwacht_Monitor-Sicherung" / "Logs";
  write_log(deep, 1, 2);
  start(deep);
  std::string content;
  for (const tk::Obj& child : tk->call_obj({"winfo", "children", ".notebook.overview.split.info"}).elements())
    if (child.str().find(".scroll") != std::string::npos) content = child.str() + ".content";
  const std::string label = content + ".source";
  const std::string font = tk->call({"ttk::style", "lookup", "Muted.TLabel", "-font", "", "TkDefaultFont"});
  const std::string path = path_text(deep);
  std::size_t lines_at_920 = 0;
  for (const auto& [w, h] : {std::pair{1260, 820}, {920, 650}}) {
    resize(w, h);
    const std::string shown = tk->call({"set", tk->call({label, "cget", "-textvariable"})});
    const long long wrap = number({label, "cget", "-wraplength"});
    std::string joined;
    std::size_t start = 0, lines = 0;
    while (start <= shown.size()) {
      const std::size_t end = std::min(shown.find('\n', start), shown.size());
      const std::string line = shown.substr(start, end - start);
      EXPECT_LE(number({"font", "measure", font, line}), wrap) << w << ": " << line;
      joined += line + (end < shown.size() && line.back() != '/' ? " " : "");
      start = end + 1;
      ++lines;
    }
    EXPECT_EQ(joined, path) << w;
    EXPECT_GE(number({"winfo", "width", label}), number({"winfo", "reqwidth", label})) << w;
    if (w == 920) lines_at_920 = lines;
  }
  EXPECT_GE(lines_at_920, 2u);
}

}  // namespace
}  // namespace linkwacht::testing
