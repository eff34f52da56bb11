#include "core/formatters.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace linkwacht {

std::int64_t rounded_seconds(double seconds) {
  // NaN fails the comparison and gives 0, as does negative infinity.
  if (!std::isfinite(seconds)) return seconds > 0 ? INT64_MAX : 0;
  const double rounded = std::nearbyint(seconds);  // ties to even in the default mode
  if (rounded <= 0) return 0;
  // The limit lies just below 2^63, about 9.223e18; casting a double outside the integer's range
  // would be undefined.
  if (rounded >= 9.2e18) return INT64_MAX;
  return static_cast<std::int64_t>(rounded);
}

namespace {

std::string printf_text(const char* format, auto... values) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

}  // namespace

std::string duration_text(double seconds) {
  const long long total = rounded_seconds(seconds);
  // 90061 s gives 1 day and 25 % 24 = 1 hour, hence "1 T 01:01:01".
  const long long days = total / 86400, hours = total / 3600 % 24, minutes = total / 60 % 60,
                  secs = total % 60;
  if (days >= 1) return printf_text("%lld T %02lld:%02lld:%02lld", days, hours, minutes, secs);
  return printf_text("%lld:%02lld:%02lld", hours, minutes, secs);
}

std::string short_duration(double seconds) {
  // Rounding comes before the choice of unit, so 59.7 becomes "1 min 00 s" and not "60 s". Smaller
  // units are then cut off: 7199 gives "1 h 59 min".
  const long long total = rounded_seconds(seconds);
  if (total < 60) return printf_text("%lld s", total);
  if (total < 3600) return printf_text("%lld min %02lld s", total / 60, total % 60);
  if (total < 86400) return printf_text("%lld h %02lld min", total / 3600, total / 60 % 60);
  return printf_text("%lld T %02lld h", total / 86400, total / 3600 % 24);
}

namespace {

struct Fields {
  int year;
  unsigned month, day;
  long long hour, minute, second, micros;
};

Fields fields_of(DateTime value) {
  using namespace std::chrono;
  // floor, unlike a truncating cast, keeps the time of day non-negative for instants before the
  // epoch.
  const auto day_point = floor<days>(value);
  const year_month_day ymd{day_point};
  const long long micros_of_day = (value - day_point).count();
  return {int(ymd.year()),          unsigned(ymd.month()),         unsigned(ymd.day()),
          micros_of_day / 3600'000'000LL, micros_of_day / 60'000'000LL % 60,
          micros_of_day / 1'000'000LL % 60, micros_of_day % 1'000'000LL};
}

}  // namespace

// The one spelling of a German date; datetime_text extends it by the time
// in the same call (it formats every row of a table).
#define LINKWACHT_DATE_FORMAT "%02u.%02u.%04d"

std::string date_text(const Date& date) {
  return printf_text(LINKWACHT_DATE_FORMAT, static_cast<unsigned>(date.day()),
                     static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
}

std::string datetime_text(const std::optional<DateTime>& value) {
  if (!value) return "Nicht vorhanden";
  const Fields f = fields_of(*value);
  return printf_text(LINKWACHT_DATE_FORMAT " %02lld:%02lld:%02lld", f.day, f.month, f.year, f.hour,
                     f.minute, f.second);
}

#undef LINKWACHT_DATE_FORMAT

std::optional<Date> parse_day_text(std::string_view text) {
  unsigned parts[3] = {0, 0, 0};
  std::size_t digits[3] = {0, 0, 0};
  std::size_t part = 0;
  for (const char c : text) {
    if (c == '.') {
      if (++part > 2) return std::nullopt;
    } else if (c >= '0' && c <= '9') {
      if (++digits[part] > 4) return std::nullopt;
      parts[part] = parts[part] * 10 + static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
  }
  if (part != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 || digits[2] != 4)
    return std::nullopt;
  const Date date{std::chrono::year{static_cast<int>(parts[2])}, std::chrono::month{parts[1]},
                  std::chrono::day{parts[0]}};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string iso_text(DateTime value) {
  const Fields f = fields_of(value);
  std::string text = printf_text("%04d-%02u-%02uT%02lld:%02lld:%02lld", f.year, f.month, f.day,
                                 f.hour, f.minute, f.second);
  if (f.micros != 0) text += printf_text(".%06lld", f.micros);
  return text;
}

std::string fixed_decimal(double value, int digits) {
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  if (result.ec != std::errc{}) return printf_text("%.*f", digits, value);
  return std::string(buffer, result.ptr);
}

std::string decimal_de(double value, int digits) {
  std::string text = fixed_decimal(value, digits);
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

std::string shortest_double(double value) {
  // Non-finite values must leave here: their to_chars text has no exponent, and std::stoi below
  // would throw.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Shortest round-trip digits in scientific form, then laid out by exponent.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string sci(buffer, result.ptr);
  // 1234.5 arrives as "1.2345e+03" and is split into the digits "12345" and the exponent 3.
  const auto e_pos = sci.find('e');
  std::string mantissa = sci.substr(0, e_pos);
  const int exponent = std::stoi(sci.substr(e_pos + 1));
  const bool negative = !mantissa.empty() && mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  std::string text;
  if (value == 0.0) {
    text = "0.0";
  } else if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) {
      // 0.00012 has digits "12" and exponent -4, so three zeros follow the point.
      text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
      // 1200 has digits "12" and exponent 3, so two zeros fill it up to "1200.0".
      text = digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0') +
             ".0";
    } else {
      text = digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
             digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
  } else {
    text = digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    text += printf_text("e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  }
  // The sign was taken off the digits earlier, so negative zero comes out as "-0.0".
  return negative ? "-" + text : text;
}

std::string count_text(std::int64_t count, std::string_view singular, std::string_view plural) {
  std::string text = std::to_string(count);
  text += ' ';
  text += count == 1 ? singular : plural;
  return text;
}

}  // namespace linkwacht
