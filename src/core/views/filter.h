// The overview's filter as a value: read from the controls' texts, checked
// once (the window, the report start and the command line refuse the same
// filters with the same words), and the texts around it (date choices,
// slider range and labels, the filter as one line).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/analytics.h"
#include "core/models.h"
#include "core/source_detection.h"

namespace linkwacht {

// Both dates inclusive, a cause or every cause, the minimum outage duration in seconds.
struct OverviewFilter {
  std::optional<Date> start_date;
  std::optional<Date> end_date;
  CauseFilter cause = ALL_CAUSES;
  std::int64_t minimum_duration_seconds = 0;
};

// The date choice without a bound.
inline constexpr std::string_view ALL_DATES_CHOICE = "Alle";

// The cause filter's choices in the order the combobox shows them.
inline constexpr std::array<std::pair<std::string_view, CauseFilter>, 4> CAUSE_CHOICES = {{
    {"Alle Ursachen", ALL_CAUSES},
    {"Internet/Provider", Cause::provider},
    {"Lokales Netzwerk", Cause::lan},
    {"Nicht bestimmbar", Cause::unknown},
}};

// The filter for a choice; a text that is no choice filters nothing.
CauseFilter cause_filter_for(std::string_view choice);
// "Alle Ursachen", "Internet/Provider", ...
std::string cause_filter_text(CauseFilter cause);

// The filter the controls show: date choices ("Alle" or TT.MM.JJJJ; any other
// text is no bound), the cause choice, the slider's whole seconds.
OverviewFilter filter_from_choices(std::string_view start, std::string_view end, std::string_view cause,
                                   std::int64_t minimum_duration_seconds);

inline constexpr std::string_view START_AFTER_END_MESSAGE = "Das Startdatum liegt nach dem Enddatum.";
// Why the filter cannot be applied, in German; nullopt when it can.
std::optional<std::string> filter_refusal(const OverviewFilter& filter);

// One line: "Zeitraum 01.03.2024 bis 31.03.2024 · Ursache Alle Ursachen · Mindestdauer 0 s".
std::string filter_text(const OverviewFilter& filter);

// What the filter controls offer for a parse result: the days of every
// session start and end and every outage start, ascending, and the end of
// the minimum-duration slider.
struct FilterRanges {
  static constexpr std::int64_t SLIDER_END_WITHOUT_OUTAGES = 600;

  std::vector<Date> days;
  std::vector<std::string> date_choices;  // "Alle", then the days as TT.MM.JJJJ
  std::int64_t slider_end = SLIDER_END_WITHOUT_OUTAGES;

  // `chosen` while it names one of the days (or is "Alle"), else "Alle".
  std::string kept_choice(std::string_view chosen) const;
};
FilterRanges filter_ranges(const ParseResult& parsed);

// The monitor's minimum logged outage length as the filter's default: at least 0, 0 without one.
std::int64_t monitor_default_duration(const std::optional<SourceCandidate>& candidate);
// "Mindestdauer (Monitor: 2 min 00 s)", or "Mindestdauer" when the monitor names no minimum.
std::string duration_title_text(const std::optional<SourceCandidate>& candidate);
// The slider's label for its value as Tk hands it over ("59.7"): "ab 59 s".
std::string slider_label_text(std::string_view value);

}  // namespace linkwacht
