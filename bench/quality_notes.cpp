// The data quality list with 50,000 notes: filling it, sorting it by each
// column and refilling it after a sort, each until the window has drawn it.
// Target: filled and sorted within 300 ms.
//   bench_quality_notes [NOTES]   (needs a display, e.g. under xvfb-run)
// Yardstick in the same run: as many bare Tcl calls as the fill makes, the
// cost below which no list filled through the binding can go.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/evaluation.h"
#include "gui/tabs/quality.h"
#include "gui/tk/interp.h"

namespace {

using namespace linkwacht;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median_ms(int repeats, const std::function<void()>& before, const std::function<void()>& action) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    before();
    const auto start = Clock::now();
    action();
    times.push_back(ms_since(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Only what the tab asks of the window.
class BenchWindow final : public WindowContext {
 public:
  explicit BenchWindow(tk::Interp& tk) : tk_(tk) {}
  tk::Interp& tk() override { return tk_; }
  const Evaluation& evaluation() const override { return *evaluation_; }
  std::shared_ptr<const Evaluation> shared_evaluation() const override { return evaluation_; }
  void set_status(std::string_view) override {}
  void set_period(std::string_view) override {}
  std::string message_box(std::string_view, std::string_view, std::string_view, std::string_view) override { return "ok"; }

 private:
  tk::Interp& tk_;
  std::shared_ptr<const Evaluation> evaluation_ = std::make_shared<const Evaluation>();
};

// Notes shaped like a large folder's: many files, every kind of message,
// line numbers where the parser gives them.
// With `distinct`, every note gets a message of its own: not what a folder
// gives (the parser writes ten fixed messages), shown for comparison.
std::vector<ParseWarning> notes(int count, bool distinct) {
  static const char* messages[] = {
      "Ausfallzeile konnte nicht gelesen werden", "Ausfalldauer ohne Startzeit im Originalprotokoll",
      "Protokollende fehlt; Sitzung war noch aktiv oder wurde unterbrochen",
      "Protokollstart fehlt; Datei ist m\xC3\xB6glicherweise abgeschnitten", "Leere Protokolldatei",
      "Zusammenfassung und gelesene Ausfallzeilen stimmen nicht \xC3\xBC" "berein"};
  std::vector<ParseWarning> out;
  out.reserve(static_cast<std::size_t>(count));
  std::uint64_t seed = 7;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>(seed >> 33);
  };
  for (int i = 0; i < count; ++i) {
    ParseWarning w;
    w.source_file = "/logs/Linkwacht Log " + std::to_string(2016 + i / 5000) + "-" + std::to_string(1 + i / 400 % 12) +
                    "-" + std::to_string(1 + i / 13 % 28) + ".txt";
    const int kind = next() % 6;
    w.message = messages[kind];
    if (distinct) w.message += " (" + std::to_string(i) + ")";
    if (kind < 2) w.line_number = 1 + next() % 90000;
    w.severity = kind == 2 || kind == 4 ? Severity::info : Severity::warning;
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
  tk::Interp tk;
  tk.call({"wm", "geometry", ".", "1260x820+0+0"});
  tk.call({"ttk::frame", ".page"});
  tk.call({"pack", ".page", "-fill", "both", "-expand", 1});
  BenchWindow window(tk);
  QualityTab tab(window, ".page");
  tk.call({"update"});
  const auto drawn = [&] { tk.call({"update", "idletasks"}); };
  const auto empty = [&] { tab.show_warnings({}); drawn(); };
  // The yardstick: one bare call per row, as the fill makes one insert per row.
  const double calls = median_ms(5, [] {}, [&] {
    for (int i = 0; i < count; ++i) tk.call({"string", "length", "Ausfallzeile konnte nicht gelesen werden"});
  });
  std::printf("notes: %d\nyardstick, one bare Tcl call per note: %8.1f ms\n", count, calls);
  bool met = true;
  for (const bool distinct : {false, true}) {
    const std::vector<ParseWarning> warnings = notes(count, distinct);
    std::printf("\n%s\n", distinct ? "every message different (for comparison only):"
                                     : "the parser's messages, as a folder gives them:");
    const double fill = median_ms(5, empty, [&] { tab.show_warnings(warnings); drawn(); });
    const double refill = median_ms(5, [] {}, [&] { tab.show_warnings(warnings); drawn(); });
    std::printf("  fill into an empty list:        %8.1f ms (%.1f x yardstick)\n", fill, fill / calls);
    std::printf("  refill (clear and fill):        %8.1f ms\n", refill);
    double worst_sort = 0;
    for (std::string_view key : QualityTab::COLUMNS) {
      // The first sort of a fresh fill, then the reversal by a second click.
      const double sort = median_ms(5, [&] { tab.show_warnings(warnings); }, [&] { tab._sort_warning_tree(key); drawn(); });
      const double again = median_ms(5, [] {}, [&] { tab._sort_warning_tree(key); drawn(); });
      worst_sort = std::max({worst_sort, sort, again});
      std::printf("  sort by %-8.*s                %8.1f ms, reversed %6.1f ms\n", static_cast<int>(key.size()),
                  key.data(), sort, again);
    }
    const double total = fill + worst_sort;
    std::printf("  fill + slowest sort:            %8.1f ms (%.1f x yardstick)", total, total / calls);
    if (!distinct) {
      met = total < 300;
      std::printf(" target 300 ms: %s", met ? "met" : "MISSED");
    }
    std::printf("\n");
  }
  return met ? 0 : 1;
}
