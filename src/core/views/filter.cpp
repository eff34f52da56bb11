/*
 * Turns the filter controls' texts into an OverviewFilter and a parse result into the choices
 * those controls offer. Reading and checking are separate steps: filter_from_choices accepts a
 * reversed date range, and only filter_refusal reports it, so a caller asks for the refusal before
 * applying the filter. Unknown causes widen the filter instead of failing.
 */
#include "core/views/filter.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/formatters.h"

namespace linkwacht {

CauseFilter cause_filter_for(std::string_view choice) {
  for (const auto& [text, filter] : CAUSE_CHOICES)
    if (text == choice) return filter;
  return ALL_CAUSES;
}

std::string cause_filter_text(CauseFilter cause) {
  if (!cause) return "Alle Ursachen";
  return std::string(cause_text(*cause));
}

OverviewFilter filter_from_choices(std::string_view start, std::string_view end, std::string_view cause,
                                   std::int64_t minimum_duration_seconds) {
  return {parse_day_text(start), parse_day_text(end), cause_filter_for(cause), minimum_duration_seconds};
}

std::optional<std::string> filter_refusal(const OverviewFilter& filter) {
  // Equal dates pass because both bounds are inclusive: 01.03.2024 to 01.03.2024 selects one day.
  // A single bound can't contradict anything.
  if (filter.start_date && filter.end_date && *filter.start_date > *filter.end_date)
    return std::string(START_AFTER_END_MESSAGE);
  return std::nullopt;
}

std::string filter_text(const OverviewFilter& filter) {
  std::string range;
  if (filter.start_date && filter.end_date)
    range = date_text(*filter.start_date) + " bis " + date_text(*filter.end_date);
  else if (filter.start_date)
    range = "ab " + date_text(*filter.start_date);
  else if (filter.end_date)
    range = "bis " + date_text(*filter.end_date);
  else
    range = "alle Daten";
  return "Zeitraum " + range + " · Ursache " + cause_filter_text(filter.cause) + " · Mindestdauer " +
         short_duration(static_cast<double>(filter.minimum_duration_seconds));
}

FilterRanges filter_ranges(const ParseResult& parsed) {
  // Millions of outages fall on a few thousand days, mostly in order: a day
  // is taken only where it differs from the one before, then sorted once.
  std::vector<Date> days;
  const auto add = [&](const std::optional<DateTime>& t) {
    if (!t) return;
    const Date day = date_of(*t);
    // Comparing with the last entry only skips runs of the same day; a day that returns later is
    // stored again until the sort brings its copies together for std::unique.
    if (days.empty() || days.back() != day) days.push_back(day);
  };
  for (const MonitoringSession& s : parsed.sessions) {
    add(s.start);
    add(s.end);
  }
  // -1 means no outage at all, which an outage of 0 seconds must not look like. No outages give a
  // slider end of 600, a longest of 45 gives 60, and 7200 stays 7200.
  std::int64_t longest = -1;
  for (const Outage& o : parsed.outages) {
    add(o.start);
    longest = std::max(longest, o.duration_seconds);
  }
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  FilterRanges ranges;
  ranges.date_choices.reserve(days.size() + 1);
  ranges.date_choices.emplace_back(ALL_DATES_CHOICE);
  for (const Date& day : days) ranges.date_choices.push_back(date_text(day));
  ranges.days = std::move(days);
  ranges.slider_end = std::max<std::int64_t>(60, longest < 0 ? FilterRanges::SLIDER_END_WITHOUT_OUTAGES : longest);
  return ranges;
}

std::string FilterRanges::kept_choice(std::string_view chosen) const {
  const std::optional<Date> day = parse_day_text(chosen);
  // The binary search relies on days being ascending, as filter_ranges leaves them. A valid date
  // that the data lacks falls back like unreadable text.
  if (chosen == ALL_DATES_CHOICE || (day && std::binary_search(days.begin(), days.end(), *day)))
    return std::string(chosen);
  return std::string(ALL_DATES_CHOICE);
}

std::int64_t monitor_default_duration(const std::optional<SourceCandidate>& candidate) {
  const std::optional<std::int64_t> value = candidate ? candidate->minimum_failure_seconds : std::nullopt;
  return value ? std::max<std::int64_t>(*value, 0) : 0;
}

std::string duration_title_text(const std::optional<SourceCandidate>& candidate) {
  if (!candidate || !candidate->minimum_failure_seconds) return "Mindestdauer";
  return "Mindestdauer (Monitor: " + short_duration(static_cast<double>(monitor_default_duration(candidate))) + ")";
}

std::string slider_label_text(std::string_view value) {
  double seconds = 0;
  try {
    // std::stod throws on text without a leading number and on values out of range; both end as 0.
    seconds = std::trunc(std::stod(std::string(value)));
  } catch (const std::exception&) {
    seconds = 0;
  }
  // std::stod also accepts "inf" and "nan" without throwing, so they are caught here.
  if (!std::isfinite(seconds)) seconds = 0;
  return "ab " + short_duration(seconds);
}

}  // namespace linkwacht
