/*
 * Pins the exact wording of the text formatters: durations, dates, decimals, counts, and the ISO
 * and shortest-double forms. Each test compares results with literal strings, in many cases from a
 * table that feeds one loop. Writing and parsing a day are also run against each other, so a
 * change to either side that breaks the round trip shows up here.
 */
#include "core/formatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace linkwacht {
namespace {

// One input serves both duration_text and short_duration, so the two must round and clamp alike.
struct DurationCase {
  double seconds;
  const char* long_text;
  const char* short_text;
};

TEST(Formatters, DurationsRoundTiesToEvenAndClampNegatives) {
  // Rounding has to come before the split into units: 59.5 is a tie that goes to the even 60 and
  // then carries, giving "0:01:00" and "1 min 00 s". The short form cuts off the smaller units
  // without rounding them: 7559 s is 2:05:59 and stays "2 h 05 min".
  const DurationCase cases[] = {
      {0, "0:00:00", "0 s"},
      {2.5, "0:00:02", "2 s"},
      {3.5, "0:00:04", "4 s"},
      {-5, "0:00:00", "0 s"},
      {45, "0:00:45", "45 s"},
      {59.5, "0:01:00", "1 min 00 s"},
      {427, "0:07:07", "7 min 07 s"},
      {3599, "0:59:59", "59 min 59 s"},
      {3600, "1:00:00", "1 h 00 min"},
      {2 * 3600 + 5 * 60 + 59, "2:05:59", "2 h 05 min"},
      {86399, "23:59:59", "23 h 59 min"},
      {86400, "1 T 00:00:00", "1 T 00 h"},
      {86400 + 3600 + 61, "1 T 01:01:01", "1 T 01 h"},
      {3 * 86400 + 4 * 3600 + 59 * 60, "3 T 04:59:00", "3 T 04 h"},
      {400 * 86400.0, "400 T 00:00:00", "400 T 00 h"},
  };
  for (const DurationCase& c : cases) {
    EXPECT_EQ(duration_text(c.seconds), c.long_text) << c.seconds;
    EXPECT_EQ(short_duration(c.seconds), c.short_text) << c.seconds;
  }
}

TEST(Formatters, DatetimeTextPadsEverythingButTheYear) {
  EXPECT_EQ(datetime_text(make_datetime(2024, 3, 5, 7, 8, 9)), "05.03.2024 07:08:09");
  // Fractions of a second are cut off; rounding 9.999999 s would show 07:08:10.
  EXPECT_EQ(datetime_text(make_datetime(2024, 3, 5, 7, 8, 9) + std::chrono::microseconds(999999)),
            "05.03.2024 07:08:09");
  EXPECT_EQ(datetime_text(std::nullopt), "Nicht vorhanden");
}

TEST(Formatters, IsoTextShowsMicrosecondsOnlyWhenPresent) {
  const DateTime t = make_datetime(2024, 3, 22, 10, 15, 0);
  EXPECT_EQ(iso_text(t), "2024-03-22T10:15:00");
  // The fraction is padded to six digits, so 42 microseconds become .000042 and not .42.
  EXPECT_EQ(iso_text(t + std::chrono::microseconds(42)), "2024-03-22T10:15:00.000042");
}

TEST(Formatters, DecimalsAreRoundedFromTheExactBinaryValue) {
  struct Case {
    double value;
    int digits;
    const char* text;
  };
  // 0.125 and 0.375 are exact in binary, so they are true ties and go to the even digit: 0,12 and
  // 0,38. -1.005 is stored slightly nearer to zero than written and therefore gives -1,00. Large
  // numbers get no thousands separator.
  const Case cases[] = {
      {99.5, 1, "99,5"},     {99.5, 2, "99,50"},   {2.675, 2, "2,67"},  // 2.675 is 2.67499999…
      {0.125, 2, "0,12"},    {0.375, 2, "0,38"},   {100.0, 2, "100,00"},
      {1234567.891, 2, "1234567,89"}, {0.0, 0, "0"}, {-1.005, 2, "-1,00"},
  };
  for (const Case& c : cases) EXPECT_EQ(decimal_de(c.value, c.digits), c.text) << c.value;
  EXPECT_EQ(fixed_decimal(99.987654321, 6), "99.987654");
  EXPECT_EQ(fixed_decimal(100.0, 6), "100.000000");
}

TEST(Formatters, ShortestDoubleReadsBackAndKeepsTheUsualLayout) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers keep ".0". The exponent form begins at 1e-05 and 1e+16, with at least two
  // exponent digits; 0.0001 is still written out.
  const Case cases[] = {
      {100.0, "100.0"},         {0.0, "0.0"},          {0.0001, "0.0001"},
      {0.00001, "1e-05"},       {1.5e-7, "1.5e-07"},   {1e16, "1e+16"},
      {1234567890123456.0, "1234567890123456.0"},      {33.2778553828682, "33.2778553828682"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},           {123.456e-3, "0.123456"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortest_double(c.value), c.text);
  // Round trip on awkward values.
  for (double v : {1.0 / 3.0, 2.0 / 3.0 * 100, 5e-324, 1.7976931348623157e308, 0.30000000000000004}) {
    const std::string text = shortest_double(v);
    // The comparison is exact, without a tolerance. The values include the smallest and the
    // largest positive double.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
}

TEST(CountText, SingularOnlyForExactlyOne) {
  const struct {
    std::int64_t count;
    const char* text;
  } cases[] = {{0, "0 Ausfälle"}, {1, "1 Ausfall"}, {2, "2 Ausfälle"}, {11, "11 Ausfälle"}, {-1, "-1 Ausfälle"}};
  // -1 takes the plural, so the test for the singular must not use the absolute value.
  for (const auto& c : cases) EXPECT_EQ(count_text(c.count, "Ausfall", "Ausfälle"), c.text) << c.count;
}

TEST(ParseDayText, AcceptsOneOrTwoDigitDayAndMonthAndAFourDigitYear) {
  const struct {
    const char* text;
    std::optional<Date> date;
  } cases[] = {
      {"01.03.2024", Date{std::chrono::year{2024}, std::chrono::month{3}, std::chrono::day{1}}},
      {"1.3.2024", Date{std::chrono::year{2024}, std::chrono::month{3}, std::chrono::day{1}}},
      {"29.02.2024", Date{std::chrono::year{2024}, std::chrono::month{2}, std::chrono::day{29}}},
      {"29.02.2023", std::nullopt}, {"01.13.2024", std::nullopt}, {"1.3.24", std::nullopt},
      {"2024-03-01", std::nullopt}, {"01.03.2024 ", std::nullopt}, {"", std::nullopt},
      {"001.03.2024", std::nullopt}, {"01.03.2024.", std::nullopt}, {"Alle", std::nullopt},
      {"01/03/2024", std::nullopt},
  };
  // Besides the pattern, the calendar is checked: 29.02. is accepted for 2024 and refused for
  // 2023. The whole text must match, so one trailing blank or dot is enough for a refusal.
  for (const auto& c : cases) EXPECT_EQ(parse_day_text(c.text), c.date) << c.text;
}

// The date choices the window writes read back to the same day.
TEST(DateText, TwoDigitDayAndMonthFourDigitYearAndReadsBack) {
  const struct {
    Date date;
    const char* text;
  } cases[] = {
      {Date{std::chrono::year{2024}, std::chrono::month{3}, std::chrono::day{1}}, "01.03.2024"},
      {Date{std::chrono::year{2023}, std::chrono::month{12}, std::chrono::day{31}}, "31.12.2023"},
      {Date{std::chrono::year{999}, std::chrono::month{1}, std::chrono::day{9}}, "09.01.0999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(date_text(c.date), c.text);
    // Year 999 has to be written as 0999, because the parser refuses years with fewer digits.
    EXPECT_EQ(parse_day_text(date_text(c.date)), c.date) << c.text;
    EXPECT_EQ(datetime_text(day_start(c.date)), std::string(c.text) + " 00:00:00");
  }
}

}  // namespace
}  // namespace linkwacht
