// German display texts for durations, instants and decimals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/models.h"

namespace linkwacht {

// Rounds to whole seconds, ties to even; negative results count as 0.
std::int64_t rounded_seconds(double seconds);

// "{d} T {hh}:{mm}:{ss}" from one day on, else "{h}:{mm}:{ss}".
std::string duration_text(double seconds);
// "45 s", "7 min 07 s", "2 h 05 min", "3 T 04 h".
std::string short_duration(double seconds);
// "%d.%m.%Y": two-digit day and month, four-digit year (01.03.2024).
std::string date_text(const Date& date);
// "%d.%m.%Y %H:%M:%S"; "Nicht vorhanden" when absent.
std::string datetime_text(const std::optional<DateTime>& value);
// "TT.MM.JJJJ" (day and month with one or two digits, a four-digit year) to a
// calendar date; nullopt for any other text ("Alle" included) or a day that
// does not exist. Reads back every text date_text writes.
std::optional<Date> parse_day_text(std::string_view text);
// Fixed-point, correctly rounded, decimal comma, no grouping: 99.5 -> "99,50".
std::string decimal_de(double value, int digits = 2);
// Fixed-point with a decimal point (the diagnosis's six decimals).
std::string fixed_decimal(double value, int digits);
// ISO 8601 without zone: 2024-03-22T10:15:00, plus ".ffffff" with a sub-second part.
std::string iso_text(DateTime value);
// "{n} {singular}" for exactly one, else "{n} {plural}": "1 Ausfall", "0 Ausfälle".
std::string count_text(std::int64_t count, std::string_view singular, std::string_view plural);
// Shortest text that reads back to the same double, ".0" for whole values,
// exponent form below 1e-4 and from 1e16 (1e-05, 1e+16).
std::string shortest_double(double value);

}  // namespace linkwacht
