// Automatic ticks of a date axis at round calendar steps and the label
// formats of the runtime timeline. Dates are wall-clock values, placed on the
// axis as days (with fraction) since 1970-01-01 00:00, with no zone.
#pragma once

#include <string>
#include <vector>

#include "charts/plot/time.h"

namespace linkwacht::plot {

double to_axis_days(Time value);
Time from_axis_days(double days);

// Ticks inside [first, last] at the coarsest calendar unit (years, months,
// days, hours, minutes, seconds) of which the span holds at least
// `min_ticks`, with the smallest round step of that unit that gives at most
// `max_ticks`. Steps are aligned to the calendar: years divisible by the step,
// months 1, 4, 7, 10 for a 3-month step, days 1, 8, 15, 22 for a week, hours
// 0, 6, 12, 18 for 6 hours, and so on.
std::vector<Time> date_ticks(Time first, Time last, int min_ticks = 5,
                                 int max_ticks = 10);

// strftime-like formatting of the fields %d %m %Y %y %H %M %S.
std::string format_datetime(Time value, std::string_view format);

}  // namespace linkwacht::plot
