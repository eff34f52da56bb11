// The runtime tab in a real window: cards, note, the period table sorted on
// typed values, the figure in its panel and the reset button.
#include "app_fixture.h"
#include "core/analytics.h"
#include "gui/tabs/runtime.h"

namespace linkwacht::testing {
namespace {

// Feeds the runtime tab summaries and timelines worked out from the app's parsed logs, or from no
// sessions at all, and reads back its variables, table rows and figure. SetUp starts the app on
// two logs, and apply() takes whatever the app has loaded at that moment, so a test that adds logs
// must reload before calling it. column() reads rows as displayed, which is how the sort order is
// checked.
class RuntimeTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    write_log(logs(), 1, 1);
    write_log(logs(), 3, 1);
    start(logs());
  }

  RuntimeTab& tab() { return app->runtime(); }
  std::string var(const char* key) { return tab().runtime_vars()[key].get(); }

  void apply(const std::optional<Date>& from, const std::optional<Date>& to) {
    const auto& parsed = app->evaluation().parsed;
    // A fixed "now" keeps the figures independent of the day the test runs.
    const DateTime now = make_datetime(2024, 4, 1);
    const auto outages = filter_outages(parsed.outages, from, to);
    tab()._update_runtime_tab(calculate_summary(parsed.sessions, outages, from, to, now),
                              std::make_shared<const std::vector<MonitoringPeriod>>(
                                  monitoring_timeline(parsed.sessions, from, to, now)));
    tk->call({"update"});
  }

  std::vector<std::string> column(const char* key) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < tab().runtime_table().row_count(); ++i) {
      texts.push_back(tab().runtime_table().display_text(i, key));
    }
    return texts;
  }
};

TEST_F(RuntimeTest, ChosenRangeEndsAtMidnightAfterItsLastDay) {
  apply(Date{std::chrono::year(2024) / 3 / 1}, Date{std::chrono::year(2024) / 3 / 5});
  // The last day counts in full, so the range ends at 00:00 on the following day: five days, or
  // 120 h.
  EXPECT_EQ(var("period"), "01.03.2024 \xE2\x80\x93 06.03.2024");
  EXPECT_EQ(var("running"), "20 h 00 min");
  EXPECT_EQ(var("gap"), "4 T 04 h");
  // 20 h of 120 h is 16.67 %, and the remaining 100 h are the gap of 4 days 4 h.
  EXPECT_EQ(var("coverage"), "16,67 %");
  // rfind with position 0 tests for a prefix only. The literal is split because "c" is a hex digit
  // and would otherwise join the escape before it.
  EXPECT_EQ(var("note").rfind("5 Zeitabschnitte, davon 3 Logl\xC3\xBC" "cken. \xE2\x80\x9EMonitor lief nicht\xE2\x80\x9C", 0),
            0u);
  EXPECT_EQ(column("end").back(), "06.03.2024 00:00:00");
  EXPECT_EQ(column("status").front(), "Monitor lief nicht (Logl\xC3\xBC" "cke)");
}

TEST_F(RuntimeTest, PeriodsSortChronologicallyAndBySecondsThroughTypedValues) {
  // Sessions on 31.12.2023 and 02.01.2024: dates that sort wrongly as text.
  write_bytes(logs() / "Linkwacht Log 2023-12-31.txt",
              "31.12.2023 23:00:00 Log Start\n31.12.2023 23:59:59 Log End\n");
  write_bytes(logs() / "Linkwacht Log 2024-01-02.txt", "02.01.2024 08:00:00 Log Start\n02.01.2024 10:00:00 Log End\n");
  reload_by([&] { app->_load_data(); });
  apply(std::nullopt, std::nullopt);
  SortableTable& table = tab().runtime_table();
  table.sort_by("start");
  const auto starts = column("start");
  EXPECT_EQ(starts.front(), "31.12.2023 23:00:00");
  // Position 2, because the gap from 31.12.2023 23:59:59 lies between the two sessions.
  EXPECT_EQ(std::find(starts.begin(), starts.end(), "02.01.2024 08:00:00") - starts.begin(), 2);
  table.sort_by("duration");
  const auto durations = column("duration");
  // 59 min 59 s before 2 h 00 min, though not as text.
  const auto short_one = std::find(durations.begin(), durations.end(), "59 min 59 s");
  const auto long_one = std::find(durations.begin(), durations.end(), "2 h 00 min");
  // A missing long_one would equal end() and let the comparison below pass, so both must be found
  // first.
  ASSERT_NE(short_one, durations.end());
  ASSERT_NE(long_one, durations.end());
  EXPECT_LT(short_one, long_one);
  table.sort_by("status");
  // The shorter text is a prefix of "Monitor lief nicht", so it comes first in ascending order.
  EXPECT_EQ(column("status").front(), "Monitor lief");
  // The sort stays for the next filter's rows.
  apply(std::nullopt, std::nullopt);
  EXPECT_EQ(table.sort_key(), "status");
}

TEST_F(RuntimeTest, NoPeriodsShowTheEmptyState) {
  // What the filter step hands over without any session and without a range.
  const auto summary = calculate_summary({}, {}, std::nullopt, std::nullopt, make_datetime(2024, 4, 1));
  tab()._update_runtime_tab(summary, std::make_shared<const std::vector<MonitoringPeriod>>(
                                         monitoring_timeline({}, std::nullopt, std::nullopt, make_datetime(2024, 4, 1))));
  EXPECT_EQ(var("period"), "\xE2\x80\x93");
  EXPECT_EQ(var("coverage"), "\xE2\x80\x93");
  EXPECT_EQ(var("note").rfind("0 Zeitabschnitte, davon 0 Logl\xC3\xBC" "cken.", 0), 0u);
  EXPECT_EQ(tab().runtime_table().row_count(), 0u);
  // Even without periods a figure exists, holding one element tagged as the empty state.
  ASSERT_NE(tab().runtime_canvas().figure(), nullptr);
  EXPECT_EQ(tab().runtime_canvas().figure()->layout().tagged("timeline.empty").size(), 1u);
}

TEST_F(RuntimeTest, FigureFollowsItsPanelAndTheResetButtonCallsTheOverview) {
  // A notebook maps only its selected page, so the tab is brought to the front before waiting for
  // a render.
  tk->call({app->notebook(), "select", app->notebook() + ".runtime"});
  apply(std::nullopt, std::nullopt);
  ASSERT_TRUE(pump_until(*tk, [&] { return tab().runtime_canvas().render_count() > 0; }));
  // Kept as a baseline so that the second wait ends only on a render made after the resize.
  const int drawn = tab().runtime_canvas().render_count();
  const auto height = tk->call_int({"winfo", "height", tab().runtime_chart_host()});
  EXPECT_GT(height, 60);
  tk->call({"wm", "geometry", ".", "920x650"});
  ASSERT_TRUE(pump_until(*tk, [&] { return tab().runtime_canvas().render_count() > drawn; }));
  const plot::Figure* figure = tab().runtime_canvas().figure();
  // Inches times dots per inch give pixels; one pixel of tolerance absorbs rounding.
  EXPECT_NEAR(figure->width_in() * figure->dpi(), tk->call_int({"winfo", "width", tab().runtime_canvas().canvas()}), 1);
  // The reset reaches the overview's _reset_filters, which reapplies the filter.
  EXPECT_NO_THROW(tk->call({tab().reset_button(), "invoke"}));
}

}  // namespace
}  // namespace linkwacht::testing
