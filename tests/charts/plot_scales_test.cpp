// Numeric ticks, date ticks and their labels, and the colour scale.
#include <gtest/gtest.h>

#include "charts/plot/colormap.h"
#include "charts/plot/date_ticks.h"
#include "charts/plot/ticks.h"
#include "core/models.h"

namespace linkwacht::plot {
namespace {

TEST(NiceTicks, PicksTheSmallestRoundStepWithinTheIntervalLimit) {
  struct Case {
    double lo, hi;
    int intervals;
    bool integer;
    std::vector<double> expected;
  };
  // The span divided by the step must not exceed the limit. For -9 to 189 the span is 198: a step
  // of 25 gives 7.92 intervals, within 9, while 20 would give 9.9. Ticks are multiples of the step
  // inside the range, so that case starts at 0 and ends at 175.
  const Case cases[] = {
      {0, 341.4, 7, false, {0, 50, 100, 150, 200, 250, 300}},
      {-9, 189, 9, false, {0, 25, 50, 75, 100, 125, 150, 175}},
      {0, 30.5, 9, false, {0, 5, 10, 15, 20, 25, 30}},
      {0, 3.66, 9, false, {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5}},
      {0, 3.66, 9, true, {0, 1, 2, 3}},  // counts: whole numbers only
      {0, 1, 9, true, {0, 1}},
      {0, 2.44, 6, true, {0, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(nice_ticks(c.lo, c.hi, c.intervals, c.integer), c.expected) << c.hi;
}

TEST(NiceTicks, LabelsUseADecimalCommaAndOnlyTheDecimalsNeeded) {
  // The decimals are settled for the whole set: 2.5 needs one, so 0 and 5 get one too.
  EXPECT_EQ(tick_labels({0, 2.5, 5, 7.5}), (std::vector<std::string>{"0,0", "2,5", "5,0", "7,5"}));
  EXPECT_EQ(tick_labels({0, 50, 100}), (std::vector<std::string>{"0", "50", "100"}));
  // Negative labels take the minus sign U+2212, not the ASCII hyphen.
  EXPECT_EQ(tick_labels({-1, 0, 1}), (std::vector<std::string>{"\u22121", "0", "1"}));
}

// Puts ticks and format through one comparison, in the order date_ticks returns them.
std::vector<std::string> labels(DateTime a, DateTime b, std::string_view format) {
  std::vector<std::string> out;
  for (DateTime t : date_ticks(a, b)) out.push_back(format_datetime(t, format));
  return out;
}

TEST(DateTicks, StepsFollowTheCalendar) {
  // Three days: twelve-hour steps at midnight and noon.
  EXPECT_EQ(labels(make_datetime(2024, 3, 5), make_datetime(2024, 3, 8), "%d.%m. %H:%M"),
            (std::vector<std::string>{"05.03. 00:00", "05.03. 12:00", "06.03. 00:00", "06.03. 12:00",
                                      "07.03. 00:00", "07.03. 12:00", "08.03. 00:00"}));
  // Six weeks: weekly steps on the 1st, 8th, 15th and 22nd, never the 29th.
  EXPECT_EQ(labels(make_datetime(2024, 3, 1), make_datetime(2024, 4, 15), "%d.%m."),
            (std::vector<std::string>{"01.03.", "08.03.", "15.03.", "22.03.", "01.04.", "08.04.", "15.04."}));
  // Half a year: first of every month.
  EXPECT_EQ(labels(make_datetime(2023, 11, 7, 9), make_datetime(2024, 5, 20, 18), "%m.%Y"),
            (std::vector<std::string>{"12.2023", "01.2024", "02.2024", "03.2024", "04.2024", "05.2024"}));
  // Thirty years: four-year steps on years divisible by four.
  EXPECT_EQ(labels(make_datetime(1995, 6, 1), make_datetime(2025, 6, 1), "%Y"),
            (std::vector<std::string>{"1996", "2000", "2004", "2008", "2012", "2016", "2020", "2024"}));
  // Forty minutes: five-minute steps; ninety minutes: ten, crossing midnight.
  EXPECT_EQ(labels(make_datetime(2024, 3, 5, 10, 3), make_datetime(2024, 3, 5, 10, 43), "%H:%M"),
            (std::vector<std::string>{"10:05", "10:10", "10:15", "10:20", "10:25", "10:30", "10:35", "10:40"}));
  // Both ends lie on a ten-minute step and both are included, which makes exactly ten ticks.
  EXPECT_EQ(labels(make_datetime(2024, 3, 5, 23, 50), make_datetime(2024, 3, 6, 1, 20), "%H:%M"),
            (std::vector<std::string>{"23:50", "00:00", "00:10", "00:20", "00:30", "00:40", "00:50", "01:00",
                                      "01:10", "01:20"}));
}

TEST(DateTicks, GiveAtMostTenTicksForAnySpan) {
  // An odd time of day just before a leap day, so that the start lies on no round step and the
  // longer spans cross 29 February.
  const DateTime start = make_datetime(2024, 2, 27, 13, 17, 11);
  // Several spans lie one second off a full unit: 59 s, 301 s, 3599 s and 86399 s.
  for (std::int64_t seconds : {10LL, 59LL, 301LL, 3599LL, 7200LL, 86399LL, 86400LL * 4, 86400LL * 14,
                               86400LL * 45, 86400LL * 121, 86400LL * 400, 86400LL * 3000}) {
    const auto ticks = date_ticks(start, add_seconds(start, seconds));
    EXPECT_LE(ticks.size(), 10u) << seconds;
    EXPECT_GE(ticks.size(), 2u) << seconds;
    for (DateTime t : ticks) {
      EXPECT_GE(t, start);
      EXPECT_LE(t, add_seconds(start, seconds));
    }
  }
}

TEST(DateTicks, AxisDaysRoundTripWallClockValues) {
  const DateTime t = make_datetime(2024, 10, 27, 2, 30, 15);  // a DST night: no zone involved
  // 02:30:15 is no exact binary fraction of a day, so the way back has to absorb the rounding of
  // the double for this equality to hold.
  EXPECT_EQ(from_axis_days(to_axis_days(t)), t);
  // Day 0 is midnight of 1 January 1970, so noon on the 2nd is one and a half days.
  EXPECT_DOUBLE_EQ(to_axis_days(make_datetime(1970, 1, 2, 12)), 1.5);
  EXPECT_EQ(format_datetime(t, "%d.%m.%Y %H:%M:%S / %d.%m.%y"), "27.10.2024 02:30:15 / 27.10.24");
}

TEST(Blues, RunsFromTheLightestToTheDarkestColorBrewerColour) {
  EXPECT_EQ(blues(0), Color::hex("#F7FBFF"));
  EXPECT_EQ(blues(1), Color::hex("#08306B"));
  EXPECT_EQ(blues(0.5), Color::hex("#6BAED6"));  // the middle of nine colours
  // Values outside 0 to 1 are clamped to the end colours.
  EXPECT_EQ(blues(-3), blues(0));
  EXPECT_EQ(blues(7), blues(1));
  // White's three channels sum to 3, just above the lightest colour's 2.95, so the first
  // comparison holds as well.
  double previous = 3;
  for (int i = 0; i <= 20; ++i) {
    const Color c = blues(i / 20.0);
    const double lightness = c.r + c.g + c.b;
    // Strictly darker at each of 21 samples: picking the nearest of the nine colours would repeat
    // some and fail, so the scale has to blend between them.
    EXPECT_LT(lightness, previous);
    previous = lightness;
  }
}

}  // namespace
}  // namespace linkwacht::plot
