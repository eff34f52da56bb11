/*
 * Chooses round calendar positions for the ticks of a time axis and writes them as text,
 * converting between times and fractional days on the way. The span is first measured in every
 * unit from years to seconds; the coarsest unit with enough of them is taken, then a step from
 * that unit's table. A walk through the calendar then keeps the candidates that fall on the step's
 * round values inside the span. Field splitting is shared by the measuring, the walk and the
 * formatting, so they agree on what a day or an hour is.
 */
#include "charts/plot/date_ticks.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace linkwacht::plot {

using namespace std::chrono;

namespace {

constexpr double MICROS_PER_DAY = 86400e6;

struct Fields {
  int year;
  int month, day, hour, minute, second;
  long long micros;
};

// Flooring to the day, not truncating, keeps the time of day non-negative before 1970: one
// microsecond before the epoch gives 31 December 1969, 23:59:59 and 999999 micros.
Fields fields_of(Time value) {
  const auto day_point = floor<days>(value);
  const year_month_day ymd{day_point};
  const long long of_day = (value - day_point).count();
  return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())),
          int(of_day / 3600'000'000LL), int(of_day / 60'000'000LL % 60),
          int(of_day / 1'000'000LL % 60), of_day % 1'000'000LL};
}

// Whole calendar years and months from `a` to `b` (a <= b), like a
// calendar difference: a month counts only once its day and time are reached.
std::pair<long long, long long> calendar_difference(Time a, Time b) {
  const Fields fa = fields_of(a), fb = fields_of(b);
  long long months = (fb.year - fa.year) * 12LL + (fb.month - fa.month);
  const auto rest = [](const Fields& f) {
    return std::array<long long, 5>{f.day, f.hour, f.minute, f.second, f.micros};
  };
  // Arrays compare from day down to micros, so 31 January to 28 February first counts 1 month and
  // drops to 0, as 28 < 31.
  if (months > 0 && rest(fb) < rest(fa)) --months;
  // The second value is the total of months, not the remainder after the years: 14 months give {1,
  // 14}.
  return {months / 12, months};
}

// The order runs from coarse to fine and indexes both the step table and the counts in date_ticks;
// keep all three in step.
enum Unit { YEARS, MONTHS, DAYS, HOURS, MINUTES, SECONDS };

// Steps must ascend, because date_ticks takes the first one that fits.
const std::vector<int>& steps_of(Unit unit) {
  static const std::vector<int> STEPS[] = {
      {1, 2, 4, 5, 10, 20, 40, 50, 100, 200, 400, 500, 1000, 2000, 4000, 5000, 10000},
      {1, 2, 3, 4, 6},
      {1, 2, 3, 7, 14, 21},
      {1, 2, 3, 4, 6, 12},
      {1, 5, 10, 15, 30},
      {1, 5, 10, 15, 30},
  };
  return STEPS[unit];
}

// Round values of a field for a step: every step-th value from the field's start,
// except that weeks and fortnights keep to the month's 1st (no 29th next to a 1st).
std::vector<int> aligned_values(Unit unit, int step) {
  if (unit == DAYS && step == 7) return {1, 8, 15, 22};
  if (unit == DAYS && step == 14) return {1, 15};
  const int first = (unit == MONTHS || unit == DAYS) ? 1 : 0;
  const int end = unit == MONTHS ? 13 : unit == DAYS ? 32 : unit == HOURS ? 24 : 60;
  std::vector<int> values;
  for (int v = first; v < end; v += step) values.push_back(v);
  return values;
}

bool contains(const std::vector<int>& values, int v) {
  for (int x : values)
    if (x == v) return true;
  return false;
}

}  // namespace

double to_axis_days(Time value) {
  return static_cast<double>(value.time_since_epoch().count()) / MICROS_PER_DAY;
}

Time from_axis_days(double days) {
  // Rounding to the nearest microsecond absorbs the error of the division in to_axis_days;
  // truncation could land one microsecond early.
  return Time{microseconds{std::llround(days * MICROS_PER_DAY)}};
}

std::vector<Time> date_ticks(Time first, Time last, int min_ticks, int max_ticks) {
  // calendar_difference and the walks below need ordered ends.
  if (last < first) std::swap(first, last);
  const long long total_us = (last - first).count();
  const auto [num_years, num_months] = calendar_difference(first, last);
  const long long counts[] = {num_years,
                              num_months,
                              total_us / 86400'000'000LL,
                              total_us / 3600'000'000LL,
                              total_us / 60'000'000LL,
                              total_us / 1'000'000LL};
  Unit unit = SECONDS;
  int step = 1;
  bool found = false;
  for (int u = YEARS; u <= SECONDS && !found; ++u) {
    if (counts[u] < min_ticks) continue;
    const auto& steps = steps_of(Unit(u));
    // Stays in force when no step fits: with the defaults, 280 seconds exceed 30 × 9 = 270, so the
    // step remains 30.
    step = steps.back();
    for (int s : steps)
      if (counts[u] <= static_cast<long long>(s) * (max_ticks - 1)) {
        step = s;
        break;
      }
    unit = Unit(u);
    found = true;
  }
  if (!found) return {first};  // shorter than a few seconds: one tick at the start

  std::vector<Time> ticks;
  const auto in_range = [&](Time t) {
    if (t >= first && t <= last) ticks.push_back(t);
  };
  const Fields f = fields_of(first);
  if (unit == YEARS) {
    // Rounds down to a multiple of the step, also for negative years: 2023 with step 5 starts at
    // 2020, which in_range drops if it precedes the span.
    int year = f.year - (((f.year % step) + step) % step);
    for (; make_time(year, 1, 1) <= last; year += step) in_range(make_time(year, 1, 1));
  } else if (unit == MONTHS) {
    const auto months = aligned_values(MONTHS, step);
    // Goes month by month and filters, so the round values restart each January whatever month the
    // span begins in.
    for (int y = f.year, m = f.month; make_time(y, m, 1) <= last;) {
      if (contains(months, m)) in_range(make_time(y, m, 1));
      if (++m > 12) m = 1, ++y;
    }
  } else if (unit == DAYS) {
    const auto mdays = aligned_values(DAYS, step);
    for (Time d = day_start(date_of(first)); d <= last; d += days{1})
      if (contains(mdays, fields_of(d).day)) in_range(d);
  } else {
    const Unit field = unit;
    const auto values = aligned_values(field, step);
    const auto size = field == HOURS ? microseconds(hours{1})
                      : field == MINUTES ? microseconds(minutes{1})
                                         : microseconds(seconds{1});
    // Before 1970 the remainder is negative and this lands on the first whole unit after the start
    // instead of before it; either way no candidate inside the span is skipped.
    Time t = Time{floor<microseconds>(first.time_since_epoch() -
                                              first.time_since_epoch() % size)};
    for (; t <= last; t += size) {
      const Fields tf = fields_of(t);
      const int v = field == HOURS ? tf.hour : field == MINUTES ? tf.minute : tf.second;
      if (contains(values, v)) in_range(t);
    }
  }
  return ticks;
}

std::string format_datetime(Time value, std::string_view format) {
  const Fields f = fields_of(value);
  std::string out;
  // Room for the longest int, 11 characters with its sign, and the terminator.
  char buffer[16];
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A percent sign at the very end has no letter to read and is copied as it is.
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    switch (format[++i]) {
      case 'd': std::snprintf(buffer, sizeof buffer, "%02d", f.day); break;
      case 'm': std::snprintf(buffer, sizeof buffer, "%02d", f.month); break;
      case 'Y': std::snprintf(buffer, sizeof buffer, "%04d", f.year); break;
      case 'y': std::snprintf(buffer, sizeof buffer, "%02d", ((f.year % 100) + 100) % 100); break;
      case 'H': std::snprintf(buffer, sizeof buffer, "%02d", f.hour); break;
      case 'M': std::snprintf(buffer, sizeof buffer, "%02d", f.minute); break;
      case 'S': std::snprintf(buffer, sizeof buffer, "%02d", f.second); break;
      // An unknown letter is kept together with its percent sign, so a doubled percent stays
      // doubled.
      default: buffer[0] = '%', buffer[1] = format[i], buffer[2] = 0; break;
    }
    out += buffer;
  }
  return out;
}

}  // namespace linkwacht::plot
