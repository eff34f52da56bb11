// Paths broken into lines after their separators: the rule on its own with a
// width of one per character, then in a real Tk font.
#include "gui/path_lines.h"

#include "gui_support.h"

namespace linkwacht::testing {
namespace {

long long characters(std::string_view text) { return static_cast<long long>(text.size()); }

TEST(BreakPathLines, BreaksAfterSeparatorsAndBlanksOnly) {
  const struct {
    const char* name;
    const char* text;
    long long width;
    const char* expected;
  } cases[] = {
      {"fits", "/home/nutzer/Logs", 17, "/home/nutzer/Logs"},
      {"no width: as it is", "/home/nutzer/Logs", 0, "/home/nutzer/Logs"},
      {"after slashes", "/home/nutzer/Dokumente/Linkwacht/Logs", 15, "/home/nutzer/\nDokumente/\nLinkwacht/Logs"},
      {"after backslashes", "C:\\Users\\Nutzer\\AppData\\Local\\Linkwacht", 16,
       "C:\\Users\\Nutzer\\\nAppData\\Local\\\nLinkwacht"},
      // The blank at a break goes; the prefix keeps to its line.
      {"blank before the path", "Eigene Datei: /home/nutzer/ton.wav", 14, "Eigene Datei:\n/home/nutzer/\nton.wav"},
      {"blanks inside a folder name", "/a/Ein langer Name/b", 8, "/a/Ein\nlanger\nName/b"},
      // Wider than the line on its own: a line of its own, cut nowhere ...
      {"one long name", "/x/einsehrlangerordnername/y", 6, "/x/\neinsehrlangerordnername/\ny"},
      // ... or after a hyphen, underscore or dot inside it.
      {"long file name", "/x/ein-langer_Name.wav", 8, "/x/ein-\nlanger_\nName.wav"},
      {"already broken", "/a/b\n/c/d", 2, "/a/b\n/c/d"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::break_path_lines(c.text, c.width, characters), c.expected) << c.name;
}

class PathLinesTkTest : public TkTest {};

TEST_F(PathLinesTkTest, EveryLineFitsTheWidthInTheFont) {
  const tk::Obj font = tk->call_obj({"font", "actual", "TkDefaultFont"});
  const std::string path = "/home/nutzer/Dokumente/Linkwacht Monitor/Ein sehr langer Ordnername/Logs";
  for (const long long width : {120LL, 170LL, 260LL}) {
    const std::string text = break_path_lines(*tk, font, path, width);
    std::string joined;
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::string line = text.substr(start, end - start);
      EXPECT_LE(tk->call_int({"font", "measure", font, line}), width) << width << " " << line;
      // Each line but the last ends at a separator or where a blank was:
      // put back together so, the lines give the path.
      if (end < text.size()) {
        joined += line + (line.back() == '/' ? "" : " ");
      } else {
        joined += line;
      }
      start = end + 1;
    }
    EXPECT_EQ(joined, path) << width;
  }
}

}  // namespace
}  // namespace linkwacht::testing
