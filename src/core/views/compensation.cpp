// [SECTION] Texts
// [SECTION] The logs per day
// [SECTION] The count of one report, and of a book
// [SECTION] As shown: cells, sums, the command line's printout
#include "core/views/compensation.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include "core/analytics.h"
#include "core/formatters.h"
#include "core/views/outage_days.h"
#include "foundation/text.h"

namespace linkwacht {

using std::chrono::days;
using std::chrono::local_days;

// ---- [SECTION] Texts ------------------------------------------------------

std::string_view compensation_day_text(CompensationDayKind kind) {
  switch (kind) {
    case CompensationDayKind::receipt: return "Eingang der Meldung";
    case CompensationDayKind::repair_window: return "Frist zur Entstörung";
    case CompensationDayKind::outage_proven: return "vollständiger Ausfall belegt";
    case CompensationDayKind::outage_partly_monitored: return "vollständiger Ausfall, nicht ganz überwacht";
    case CompensationDayKind::service_available: return "Dienst verfügbar";
    case CompensationDayKind::not_monitored: return "nicht überwacht";
  }
  // Reached only by a value outside the enumerators. With no default case in the switch, a
  // compiler can warn when a new kind lacks its text.
  return "";
}

std::string_view compensation_end_text(CompensationEnd end) {
  switch (end) {
    case CompensationEnd::service_available: return "erster Tag mit verfügbarem Dienst";
    case CompensationEnd::fixed: return "behoben am";
    case CompensationEnd::end_of_logs: return "Ende der Protokolle";
  }
  return "";
}

std::string compensation_law_line() {
  return "Rechtsgrundlage: " + std::string(COMPENSATION_LAW_NAME) + "; amtlicher Wortlaut: " +
         std::string(COMPENSATION_LAW_URL);
}

std::int64_t compensation_day_amount(int number, const std::optional<std::int64_t>& fee) {
  // Days 0 to 2 are the receipt and the repair window, so they carry no amount whatever the fee.
  if (number < 3) return 0;
  const bool early = number <= 4;
  const std::int64_t minimum = early ? 500 : 1000;
  // A fee of zero or less is treated like a missing one, so the minimum stands alone.
  if (!fee || *fee <= 0) return minimum;
  // A share of a whole number of cents, half a cent rounded up.
  const std::int64_t percent = early ? 10 : 20;
  // Adding 50 before the integer division rounds half a cent up. With a fee of 5995, day 3 gives
  // (59950 + 50) / 100 = 600, above the minimum of 500; day 5 gives (119900 + 50) / 100 = 1199,
  // above 1000.
  const std::int64_t share = (*fee * percent + 50) / 100;
  return std::max(minimum, share);
}

// ---- [SECTION] The logs per day -------------------------------------------

namespace {

// All time arithmetic below is in microseconds. micros() takes the raw tick count without
// converting it, so these constants hold only while DateTime ticks in microseconds.
constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kDay = 86'400 * kSecond;

std::int64_t day_number(const Date& d) { return local_days{d}.time_since_epoch().count(); }
Date date_of_number(std::int64_t n) { return Date{local_days{days{n}}}; }
std::int64_t micros(DateTime t) { return t.time_since_epoch().count(); }
// Rounds down for times before the epoch too, where plain division would round towards zero: t =
// -1 gives day -1, not day 0.
std::int64_t day_of(std::int64_t t) { return t >= 0 ? t / kDay : -((-t + kDay - 1) / kDay); }

std::vector<Outage> without_lan(OutageView outages) {
  std::vector<Outage> kept;
  // An outage without a start cannot be placed on a day, so it is dropped together with the "lan"
  // ones.
  for (const Outage& o : outages)
    if (o.cause != Cause::lan && o.start) kept.push_back(o);
  std::stable_sort(kept.begin(), kept.end(), [](const Outage& a, const Outage& b) {
    return std::tie(a.start, a.duration_seconds) < std::tie(b.start, b.duration_seconds);
  });
  return kept;
}

// Drops empty and reversed periods as well as those not running. The order by start is what lets
// days() find its first period by binary search.
std::vector<MonitoringPeriod> running_only(std::vector<MonitoringPeriod> periods) {
  std::erase_if(periods, [](const MonitoringPeriod& p) { return p.status != MonitoringStatus::running || p.end <= p.start; });
  std::sort(periods.begin(), periods.end(), [](const MonitoringPeriod& a, const MonitoringPeriod& b) { return a.start < b.start; });
  return periods;
}

std::optional<Date> last_monitored(const std::vector<MonitoringPeriod>& running) {
  std::optional<std::int64_t> last;
  // A period's end is exclusive, so one microsecond is taken off: monitoring that stops at 00:00
  // on 10 March has 9 March as its last day.
  for (const MonitoringPeriod& p : running) last = std::max(last.value_or(INT64_MIN), micros(p.end) - 1);
  if (!last) return std::nullopt;
  return date_of_number(day_of(*last));
}

}  // namespace

// Delegates to the other constructor, so outages and periods pass through the same filters and
// sorting whichever way the object is made.
CompensationLogs::CompensationLogs(const ParseResult& parsed, DateTime now)
    : CompensationLogs(OutageView(parsed.outages), monitoring_timeline(parsed.sessions, std::nullopt, std::nullopt, now)) {}

// last_day_ is computed from the member periods_, not from the moved parameter. Members are
// initialised in the order of their declaration, so periods_ must stay declared before last_day_.
CompensationLogs::CompensationLogs(OutageView outages, std::vector<MonitoringPeriod> periods)
    : outages_(without_lan(outages)), periods_(running_only(std::move(periods))), last_day_(last_monitored(periods_)) {}

std::vector<CompensationLogs::DayFigures> CompensationLogs::days(const Date& first, const Date& last) const {
  const std::int64_t lo = day_number(first), hi = day_number(last);
  // A reversed range yields no days; without this check the size computed below could be negative
  // and wrap to a huge vector.
  if (hi < lo) return {};
  std::vector<DayFigures> out(static_cast<std::size_t>(hi - lo + 1));
  // Monitored time of each day; the periods are merged and disjoint.
  std::vector<std::int64_t> monitored(out.size(), 0);
  // Skips the periods that end at or before midnight of the first day. The search needs ascending
  // ends, which sorted and disjoint periods have.
  auto it = std::partition_point(periods_.begin(), periods_.end(),
                                 [&](const MonitoringPeriod& p) { return micros(p.end) <= lo * kDay; });
  for (; it != periods_.end() && micros(it->start) < (hi + 1) * kDay; ++it) {
    // Clips the period to the requested days, so that the index d - lo below stays inside the
    // vector.
    const std::int64_t a = std::max(micros(it->start), lo * kDay), b = std::min(micros(it->end), (hi + 1) * kDay);
    // Splits the period at each midnight: 22:00 to 02:00 adds two hours to each of two days. b - 1
    // keeps a period ending exactly at midnight from touching the next day.
    for (std::int64_t d = day_of(a); d <= day_of(b - 1); ++d)
      monitored[static_cast<std::size_t>(d - lo)] += std::min(b, (d + 1) * kDay) - std::max(a, d * kDay);
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Whole seconds are cut off here, while the coverage keeps the microseconds. A day monitored
    // for under a second therefore has 0 seconds but a coverage above 0.
    out[i].monitored_seconds = monitored[i] / kSecond;
    out[i].coverage_percent = 100.0 * static_cast<double>(monitored[i]) / static_cast<double>(kDay);
  }
  // The downtime: the outage days' union within monitored time.
  for (const OutageDay& row : outage_days(OutageView(outages_), periods_, first, last)) {
    // The index relies on outage_days returning only days within the range passed to it. Days
    // without a row keep zero downtime and the flag false.
    DayFigures& f = out[static_cast<std::size_t>(day_number(row.day) - lo)];
    f.downtime_seconds = row.downtime_seconds;
    f.down_whole_monitored_day = row.down_whole_monitored_day;
  }
  return out;
}

// ---- [SECTION] The count of one report, and of a book ---------------------

CompensationCount count_compensation(const FaultReport& report, const CompensationLogs& logs,
                                     const std::optional<std::int64_t>& fee) {
  CompensationCount count;
  count.fee_known = fee.has_value();
  const std::int64_t first = day_number(report.received_day);
  const std::optional<Date>& last_day = logs.last_monitored_day();
  // Days 0 to 2 always, then the logged days; a fix ends the list earlier.
  std::int64_t last = first + 2;
  if (last_day) last = std::max(last, day_number(*last_day));
  // A fix dated before the receipt is raised to day 0, so the table has at least one row and the
  // range is never reversed.
  if (report.fixed_on) last = std::min(last, std::max(first, day_number(*report.fixed_on)));
  const std::vector<CompensationLogs::DayFigures> figures = logs.days(report.received_day, date_of_number(last));
  // Stands unless the loop breaks. Received on 1 March, monitored until 5 March and fixed on 9
  // March, the table stops on 5 March with this reason, because the fix day is not reached.
  count.end = CompensationEnd::end_of_logs;
  for (std::int64_t n = 0; first + n <= last; ++n) {
    const CompensationLogs::DayFigures& f = figures[static_cast<std::size_t>(n)];
    CompensationDay day;
    day.day = date_of_number(first + n);
    day.number = static_cast<int>(n);
    day.monitored_seconds = f.monitored_seconds;
    day.downtime_seconds = f.downtime_seconds;
    day.coverage_percent = f.coverage_percent;
    // The order of the tests matters: days 0 to 2 are classed by number alone, whatever the logs
    // show. After that, a day is unmonitored only if both seconds and coverage are zero, since the
    // seconds are rounded down.
    if (n == 0)
      day.kind = CompensationDayKind::receipt;
    else if (n < 3)
      day.kind = CompensationDayKind::repair_window;
    else if (f.monitored_seconds == 0 && f.coverage_percent == 0.0)
      day.kind = CompensationDayKind::not_monitored;
    else if (f.down_whole_monitored_day)
      day.kind = f.coverage_percent >= 100.0 ? CompensationDayKind::outage_proven
                                             : CompensationDayKind::outage_partly_monitored;
    else
      day.kind = CompensationDayKind::service_available;
    if (day.kind == CompensationDayKind::outage_proven) {
      day.counted = true;
      day.amount_cents = compensation_day_amount(day.number, fee);
      ++count.counted_days;
      count.sum_cents += day.amount_cents;
    }
    count.days.push_back(day);
    // Tested after the day is stored, so the fix day itself can still count, and before the test
    // for available service, so a day meeting both ends as fixed.
    if (report.fixed_on && first + n >= day_number(*report.fixed_on)) {
      count.end = CompensationEnd::fixed;
      break;
    }
    // Only day 3 or later can have this kind, so working service during the repair window does not
    // end the count. Unmonitored and partly monitored days do not end it either; a proven outage
    // after them still counts.
    if (day.kind == CompensationDayKind::service_available) {
      count.end = CompensationEnd::service_available;
      break;
    }
  }
  return count;
}

CompensationOverview count_compensation(const FaultReportBook& book, const CompensationLogs& logs,
                                        const std::optional<std::int64_t>& fee) {
  CompensationOverview overview;
  overview.fee_known = fee.has_value();
  bool partly = false;
  for (const FaultReport& report : book.reports) {
    overview.counts.push_back(count_compensation(report, logs, fee));
    for (const CompensationDay& d : overview.counts.back().days)
      partly = partly || d.kind == CompensationDayKind::outage_partly_monitored;
  }
  // The earlier received report counts a shared day (ties: the book's order).
  std::vector<std::size_t> order(book.reports.size());
  // Indices are sorted instead of the reports, so that overview.counts stays parallel to
  // book.reports.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const FaultReport &x = book.reports[a], &y = book.reports[b];
    // A report without a time of receipt gets -1 and so comes before those of the same day that
    // have one.
    return std::tuple(day_number(x.received_day), x.received_minute.value_or(-1)) <
           std::tuple(day_number(y.received_day), y.received_minute.value_or(-1));
  });
  std::set<std::int64_t> counted;
  for (std::size_t i : order)
    for (CompensationDay& d : overview.counts[i].days) {
      if (!d.counted) continue;
      // The insertion fails when an earlier report already holds the date. Without a fee, reports
      // of 1 and 3 March and proven outages from 4 to 6 March, the first gives 500 + 500 + 1000
      // and the second 500 for 6 March; the total stays 2000 cents over three days.
      if (!counted.insert(day_number(d.day)).second) {
        d.counted_before = true;
        overview.overlapping = true;
        continue;
      }
      ++overview.counted_days;
      overview.sum_cents += d.amount_cents;
    }
  overview.notes.emplace_back(COMPENSATION_LAN_NOTE);
  if (partly) overview.notes.emplace_back(COMPENSATION_PARTLY_MONITORED_NOTE);
  if (!overview.fee_known) overview.notes.emplace_back(COMPENSATION_NO_FEE_NOTE);
  if (overview.overlapping) overview.notes.emplace_back(COMPENSATION_OVERLAP_NOTE);
  return overview;
}

// ---- [SECTION] As shown ---------------------------------------------------

namespace {

// Hours never folded into days: a whole day is "24:00:00".
std::string clock_text(std::int64_t seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buffer;
}

// One decimal, never "100,0 %" for a day that was not monitored whole.
std::string coverage_text(double percent) {
  std::string text = decimal_de(percent, 1);
  // Compares with the formatted text, so it depends on decimal_de writing a decimal comma and
  // exactly one decimal.
  if (percent < 100.0 && text == "100,0") text = "99,9";
  return text + " %";
}

std::size_t width(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Moves i past one code point, which is what ends the loop. Counting bytes instead would
    // misalign columns with umlauts, as "Ü" takes two bytes in UTF-8.
    next_code_point(text, i);
    ++n;
  }
  return n;
}

std::string padded(std::string_view text, std::size_t to, bool right) {
  // The comparison comes first because the sizes are unsigned: a text wider than the column would
  // otherwise wrap to an enormous padding.
  const std::string pad(to > width(text) ? to - width(text) : 0, ' ');
  return right ? pad + std::string(text) : std::string(text) + pad;
}

std::string days_text(std::int64_t n) { return count_text(n, "Tag", "Tage"); }

}  // namespace

std::array<std::string, 8> compensation_day_cells(const CompensationDay& day) {
  const bool classed = day.number >= 3;
  std::string counted = classed ? (day.counted ? "ja" : "nein") : "–";
  if (day.counted_before) counted = "ja, schon gezählt";
  // The cells must keep the order of COMPENSATION_COLUMNS, which compensation_text pairs with them
  // by index. A day already counted by an earlier report still shows its amount.
  return {date_text(day.day),
          std::to_string(day.number),
          std::string(compensation_day_text(day.kind)),
          clock_text(day.monitored_seconds),
          clock_text(day.downtime_seconds),
          coverage_text(day.coverage_percent),
          counted,
          day.counted ? euro_text(day.amount_cents) : ""};
}

std::string compensation_sum_text(const CompensationCount& count) {
  return "Summe: " + days_text(count.counted_days) + ", " + euro_text(count.sum_cents);
}

std::string compensation_total_text(const CompensationOverview& overview) {
  return "Gesamt über alle Meldungen: " + days_text(overview.counted_days) + ", " + euro_text(overview.sum_cents);
}

std::string fault_report_heading(const FaultReport& report) {
  std::string text = "Meldung vom " + received_text(report);
  if (!report.ticket.empty()) text += " · Ticket " + report.ticket;
  if (report.fixed_on) text += " · behoben am " + date_text(*report.fixed_on);
  return text;
}

std::string compensation_end_sentence(const CompensationCount& count) {
  std::string text = "Ende der Zählung: " + std::string(compensation_end_text(count.end));
  // The last row is the day on which the count stopped, because count_compensation stores each day
  // before it tests for an end.
  if (!count.days.empty()) text += " (" + date_text(count.days.back().day) + ")";
  return text + ".";
}

std::string compensation_text(const FaultReportBook& book, const CompensationOverview& overview) {
  std::string out = "Störungsmeldungen und Entschädigung\n\n";
  out += "Monatsentgelt: " +
         (book.monthly_fee_cents ? euro_text(*book.monthly_fee_cents) : std::string("nicht angegeben")) + "\n";
  if (book.reports.empty()) out += "\nKeine Störungsmeldungen erfasst.\n";
  // Reports and counts are paired by index; the second bound keeps an overview with fewer counts
  // than the book has reports from being read past its end.
  for (std::size_t r = 0; r < book.reports.size() && r < overview.counts.size(); ++r) {
    const FaultReport& report = book.reports[r];
    const CompensationCount& count = overview.counts[r];
    out += "\n" + fault_report_heading(report) + "\n";
    if (!report.note.empty()) out += "Notiz: " + report.note + "\n";
    // The title and all day rows are gathered before anything is printed, since each column's
    // width depends on its longest cell.
    std::vector<std::array<std::string, 8>> rows;
    std::array<std::string, 8> head;
    for (std::size_t c = 0; c < head.size(); ++c) head[c] = std::string(COMPENSATION_COLUMNS[c]);
    rows.push_back(head);
    for (const CompensationDay& d : count.days) rows.push_back(compensation_day_cells(d));
    std::array<std::size_t, 8> widths{};
    for (const auto& row : rows)
      for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], width(row[c]));
    // Numbers right, texts left.
    constexpr std::array<bool, 8> right = {false, true, false, true, true, true, false, true};
    // Padding can leave blanks at the end of a line, for example where the amount is empty; they
    // are trimmed before the line is added.
    for (const auto& row : rows) {
      std::string line;
      for (std::size_t c = 0; c < row.size(); ++c) line += (c ? "  " : "") + padded(row[c], widths[c], right[c]);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
    }
    out += compensation_end_sentence(count) + "\n";
    out += compensation_sum_text(count) + "\n";
  }
  // With a single report the total would only repeat that report's sum.
  if (book.reports.size() > 1) out += "\n" + compensation_total_text(overview) + "\n";
  out += "\n";
  for (const std::string& note : overview.notes) out += note + "\n";
  out += "\n" + std::string(COMPENSATION_CONDITIONS) + "\n";
  out += compensation_law_line() + "\n";
  out += std::string(COMPENSATION_DISCLAIMER) + "\n";
  return out;
}

}  // namespace linkwacht
