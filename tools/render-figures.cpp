// Writes every state of the two figures as PNG files, to look at them:
//   render-figures [output folder]   (default: ./figures)
// Each state is written as the window shows it (100 dpi, whole figure) and
// as the export writes it (180 dpi, cropped). Not part of the product.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "charts/charts.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"

using namespace linkwacht;

namespace {

// Small deterministic generator so the pictures do not change between runs.
struct Random {
  // Starts as the seed and is replaced by each call of next(), so the same seed with the same
  // sequence of calls repeats the same numbers.
  std::uint64_t state;
  // A linear congruential step; the unsigned overflow wraps modulo 2^64 by definition. Only the
  // upper 31 bits are returned, because the low bits of such a generator repeat after short
  // periods.
  std::uint64_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  }
  // Gives 0 to n - 1. n must be positive, since 0 would make the remainder undefined.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

Outage outage(DateTime start, std::int64_t seconds, Cause cause) {
  Outage o;
  o.start = start;
  o.duration_seconds = seconds;
  o.cause = cause;
  return o;
}

// About `count` outages over the first five months of 2024, a few without start.
std::vector<Outage> sample_outages(int count, int without_start, std::uint64_t seed) {
  Random random{seed};
  std::vector<Outage> outages;
  for (int i = 0; i < count; ++i) {
    // below() starts at 0, so 1 + below(5) gives the months 1 to 5. Days stop at 28 so that each
    // date exists in February as well.
    const DateTime start = make_datetime(2024, 1 + random.below(5), 1 + random.below(28), random.below(24),
                                         random.below(60), random.below(60));
    // One draw picks both length and cause. Kinds 0 to 3 last 0 to 59 seconds, 4 to 7 last 60 to
    // 1859, and 8 and 9 last 1800 to 12599.
    const int kind = random.below(10);
    const std::int64_t seconds = kind < 4 ? random.below(60)
                                 : kind < 8 ? 60 + random.below(1800)
                                            : 1800 + random.below(10800);
    // Kinds 0, 3, 6 and 9 become LAN outages, so both causes occur in each of the three length
    // groups: kind 8 is a long provider outage, kind 9 a long LAN one.
    const Cause cause = kind % 3 == 0 ? Cause::lan : Cause::provider;
    outages.push_back(outage(start, seconds, cause));
  }
  // start is left unset here. With without_start = 3 the durations are 30, 70 and 110 seconds.
  for (int i = 0; i < without_start; ++i) {
    Outage o;
    o.duration_seconds = 30 + 40 * i;
    o.cause = Cause::unknown;
    outages.push_back(o);
  }
  // Outages with a start come first, in time order, and those without one go to the end. Two
  // without a start compare as equal, so the stable sort keeps them in the order they were added.
  std::stable_sort(outages.begin(), outages.end(), [](const Outage& a, const Outage& b) {
    if (!a.start || !b.start) return a.start.has_value() && !b.start.has_value();
    return *a.start < *b.start;
  });
  return outages;
}

// Splits the span from first to last at random seconds into periods that join without holes.
// Pieces with an even index are running; those with an odd index begin with a gap and run for the
// rest. Cuts at 0, 100 and 500 give running 0 to 100, gap 100 to 200 and running 200 to 500. last
// must lie after first, because total is used as a divisor.
std::vector<MonitoringPeriod> sample_periods(DateTime first, DateTime last, int pieces, std::uint64_t seed) {
  Random random{seed};
  std::vector<MonitoringPeriod> periods;
  const std::int64_t total = seconds_between(first, last);
  // Both ends are fixed cuts, and the random ones are below total, so no period can leave the
  // span.
  std::vector<std::int64_t> cuts{0, total};
  for (int i = 0; i < pieces - 1; ++i) cuts.push_back(random.next() % static_cast<std::uint64_t>(total));
  // unique() removes only neighbouring duplicates, hence the sort before it. Equal cuts would give
  // pieces of zero length; dropping them means there can be fewer pieces than asked for.
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const bool gap = i % 2 == 1;
    std::int64_t a = cuts[i], b = cuts[i + 1];
    if (gap) b = a + (b - a) / 4;  // gaps shorter than sessions
    MonitoringPeriod p{gap ? MonitoringStatus::gap : MonitoringStatus::running, add_seconds(first, a),
                       add_seconds(first, b)};
    periods.push_back(p);
    // Fills what the shortened gap left over. The next piece has an even index and is running too,
    // so two running periods can follow each other directly.
    if (gap && b < cuts[i + 1])
      periods.push_back({MonitoringStatus::running, add_seconds(first, b), add_seconds(first, cuts[i + 1])});
  }
  return periods;
}

// Writes two files per state, NAME.png and NAME-export.png, but prints only the first path. The
// figure is not const: it is rendered at window size before its image is taken, so the order of
// the calls matters.
void write(Figure& figure, const std::filesystem::path& folder, const std::string& name) {
  // Inches times dpi gives pixels; adding 0.5 before the cast rounds to the nearest whole pixel
  // instead of cutting off.
  const int w = static_cast<int>(figure.width_in() * figure.dpi() + 0.5);
  const int h = static_cast<int>(figure.height_in() * figure.dpi() + 0.5);
  render_rgba(figure, w, h);  // as the window does: fitted to its panel
  write_file_atomically(folder / (name + ".png"),
                        figure_image_bytes(figure, plot::ImageFormat::png, figure.dpi(), false));
  save_figure(figure, folder / (name + "-export.png"));
  std::cout << (folder / (name + ".png")).string() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : "figures";
  try {
    // Creates missing parent folders as well and accepts a folder that already exists, so a
    // repeated run can use the same one.
    std::filesystem::create_directories(folder);
    const auto first = make_datetime(2024, 1, 1, 0, 5), last = make_datetime(2024, 5, 31, 22, 40);
    {
      // The summary values are set by hand and not computed from the sample outages. They agree
      // with each other: 150 monitored and 2 unmonitored days make 152, and 150 / 152 is 98.7
      // percent.
      Figure f = build_dashboard_figure(sample_outages(37, 3, 7), {.first_observation = first, .last_observation = last, .monitored_seconds = 150 * 86400, .availability_percent = 99.93, .elapsed_seconds = 152 * 86400, .unmonitored_seconds = 2 * 86400, .monitor_coverage_percent = 98.7});
      write(f, folder, "dashboard-four-charts");
    }
    {
      Figure f = build_dashboard_figure(sample_outages(300, 0, 11), {.first_observation = first, .last_observation = last, .monitored_seconds = 150 * 86400, .availability_percent = 99.5, .elapsed_seconds = 152 * 86400, .unmonitored_seconds = 2 * 86400, .monitor_coverage_percent = 98.7});
      write(f, folder, "dashboard-many-outages");
    }
    {
      // Two edge cases: an outage of zero seconds, and one that starts at 23:59 and lasts two
      // hours, so it ends at 01:59 on the next day.
      std::vector<Outage> lan{outage(make_datetime(2024, 1, 9, 10), 0, Cause::lan),
                              outage(make_datetime(2024, 3, 2, 23, 59), 7200, Cause::lan)};
      Figure f = build_dashboard_figure(lan, {.first_observation = first, .last_observation = last, .monitored_seconds = 3600, .availability_percent = 99.0, .elapsed_seconds = 3600, .unmonitored_seconds = 0, .monitor_coverage_percent = 100.0});
      write(f, folder, "dashboard-two-lan-outages");
    }
    {
      std::vector<Outage> no_start(3);
      for (auto& o : no_start) o.duration_seconds = 60;
      Figure f = build_dashboard_figure(no_start, {.first_observation = std::nullopt, .last_observation = std::nullopt});
      write(f, folder, "dashboard-outages-without-start");
    }
    {
      std::vector<Outage> years;
      for (const Outage& o : sample_outages(600, 0, 5)) {
        Outage spread = o;
        // years.size() grows with each push, so successive outages move by 0 to 9 times 365 days
        // and then begin again at 0. Reading *o.start is valid because sample_outages was asked
        // for none without a start.
        spread.start = add_seconds(*o.start, (years.size() % 10) * 365LL * 86400);
        years.push_back(spread);
      }
      // The shifts break the time order, so the list is sorted again; front() and back() below
      // then supply the first and last observation.
      std::stable_sort(years.begin(), years.end(),
                       [](const Outage& a, const Outage& b) { return *a.start < *b.start; });
      Figure f = build_dashboard_figure(years, {.first_observation = years.front().start, .last_observation = years.back().start, .monitored_seconds = 3000 * 86400, .availability_percent = 99.9, .elapsed_seconds = 3700 * 86400, .unmonitored_seconds = 700 * 86400, .monitor_coverage_percent = 81.0});
      write(f, folder, "dashboard-ten-years");
    }
    const auto june3 = make_datetime(2024, 6, 3), june16 = make_datetime(2024, 6, 16, 23, 59, 59);
    {
      // The coverage is the unrounded quotient 12 / 14. The 86-percent state below passes the same
      // input except for a coverage of 86.0.
      Figure f = build_dashboard_figure({}, {.first_observation = june3, .last_observation = june16, .monitored_seconds = 12 * 86400, .availability_percent = 100.0, .elapsed_seconds = 14 * 86400, .unmonitored_seconds = 2 * 86400, .monitor_coverage_percent = 85.71428571428571});
      write(f, folder, "dashboard-no-outages");
    }
    {
      Figure f = build_dashboard_figure({}, {.first_observation = june3, .last_observation = june16, .monitored_seconds = 2 * 86400, .availability_percent = 100.0, .elapsed_seconds = 14 * 86400, .unmonitored_seconds = 12 * 86400, .monitor_coverage_percent = 14.0});
      write(f, folder, "dashboard-no-outages-14-percent");
    }
    {
      Figure f = build_dashboard_figure({}, {.first_observation = june3, .last_observation = june16, .monitored_seconds = 12 * 86400, .availability_percent = 100.0, .elapsed_seconds = 14 * 86400, .unmonitored_seconds = 2 * 86400, .monitor_coverage_percent = 86.0});
      write(f, folder, "dashboard-no-outages-86-percent");
    }
    {
      // Monitored time is 3 days and 5 hours, with no observation dates and no coverage value.
      Figure f = build_dashboard_figure({}, {.first_observation = std::nullopt, .last_observation = std::nullopt, .monitored_seconds = 3 * 86400 + 5 * 3600, .availability_percent = 100.0, .elapsed_seconds = 0, .unmonitored_seconds = 0, .monitor_coverage_percent = std::nullopt});
      write(f, folder, "dashboard-no-outages-full-coverage");
    }
    {
      // Only the observation dates are given; the remaining fields keep their defaults, unlike the
      // states above that pass explicit numbers.
      Figure f = build_dashboard_figure({}, {.first_observation = june3, .last_observation = june16});
      write(f, folder, "dashboard-no-data");
    }
    {
      // This and the next two states shorten the span from about 195 days to 45 and then to 3.
      Figure f = build_monitor_timeline_figure(
          sample_periods(make_datetime(2023, 11, 7, 9), make_datetime(2024, 5, 20, 18), 30, 3));
      write(f, folder, "runtime-months");
    }
    {
      Figure f = build_monitor_timeline_figure(
          sample_periods(make_datetime(2024, 3, 1), make_datetime(2024, 4, 15), 24, 5));
      write(f, folder, "runtime-days");
    }
    {
      Figure f = build_monitor_timeline_figure(
          sample_periods(make_datetime(2024, 3, 5), make_datetime(2024, 3, 8), 20, 9));
      write(f, folder, "runtime-hours");
    }
    {
      Figure f = build_monitor_timeline_figure(
          {{MonitoringStatus::gap, make_datetime(2024, 3, 5), make_datetime(2024, 3, 6)}});
      write(f, folder, "runtime-one-gap-day");
    }
    {
      Figure f = build_monitor_timeline_figure({});
      write(f, folder, "runtime-empty");
    }
    {  // the window at a smaller panel
      // Same input as dashboard-four-charts. It does not go through write(), which derives the
      // size from the figure itself, so the smaller size is rendered here before the image is
      // taken.
      Figure f = build_dashboard_figure(sample_outages(37, 3, 7), {.first_observation = first, .last_observation = last, .monitored_seconds = 150 * 86400, .availability_percent = 99.93, .elapsed_seconds = 152 * 86400, .unmonitored_seconds = 2 * 86400, .monitor_coverage_percent = 98.7});
      render_rgba(f, 820, 520);
      write_file_atomically(folder / "dashboard-four-charts-820x520.png", figure_image_bytes(f, plot::ImageFormat::png, 100, false));
    }
    {  // the runtime tab at a narrow panel
      // The same span, piece count and seed as runtime-hours, so both pictures show identical
      // periods and differ only in size.
      Figure f = build_monitor_timeline_figure(
          sample_periods(make_datetime(2024, 3, 5), make_datetime(2024, 3, 8), 20, 9));
      render_rgba(f, 600, 220);
      write_file_atomically(folder / "runtime-hours-600x220.png",
                            figure_image_bytes(f, plot::ImageFormat::png, 100, false));
    }
  } catch (const Error& error) {
    // The first Error ends the run with code 1; pictures written before it stay in the folder.
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
