// The status bar at the window's sizes: a long text never touches the period.
#include "app_fixture.h"

namespace linkwacht::testing {
namespace {

// Overfills the status text at two window sizes and measures the pixels left before the period
// label.
class StatusBarTest : public AppTest {};

TEST_F(StatusBarTest, ALongTextKeepsAGapToThePeriod) {
  write_log(logs(), 1);
  start(logs());
  const std::string text = ".status.text", period = ".status.period";
  // The label names its own variable, so writing to that changes the shown text.
  tk->call({"set", tk->call({text, "cget", "-textvariable"}),
            "Linkwacht Monitor läuft · 3563 Logdateien aus /home/nutzer/Dokumente/Linkwacht/ein sehr langer "
            "Ordnername/noch einer/und noch einer/Linkwacht-Logs"});
  for (const auto& [w, h] : {std::pair{1260, 820}, {920, 650}}) {
    tk->call({"wm", "geometry", ".", std::to_string(w) + "x" + std::to_string(h)});
    tk->call({"update"});
    pump(*tk, 50);
    tk->call({"update"});
    // An empty period would make the gap check meaningless.
    ASSERT_NE(tk->call({"set", tk->call({period, "cget", "-textvariable"})}), "");
    // Both x values are relative to the same parent, so they compare directly.
    const long long text_right = tk->call_int({"winfo", "x", text}) + tk->call_int({"winfo", "width", text});
    EXPECT_GE(tk->call_int({"winfo", "x", period}) - text_right, 12) << w;
  }
}

}  // namespace
}  // namespace linkwacht::testing
