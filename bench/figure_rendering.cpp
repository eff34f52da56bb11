// Builds and renders the two figures at window size and prints the times:
// the dashboard with 10,000 outages at 1080 × 620 px, the runtime timeline
// with 5,000 periods at 1080 × 270 px. Target: under 100 ms each.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "charts/charts.h"

using namespace linkwacht;
using Clock = std::chrono::steady_clock;

namespace {

// Both list builders draw from this one state, so the fixed seed gives the same data on each run
// only while the order and number of draws stay the same.
std::uint64_t state = 42;
std::uint64_t next() {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  // The low bits of a generator modulo 2^64 repeat after short cycles (the lowest just
  // alternates), and callers take small remainders such as % 4. The shift drops them and leaves 31
  // bits.
  return state >> 33;
}

std::vector<Outage> outages(int count) {
  std::vector<Outage> list;
  list.reserve(static_cast<std::size_t>(count));
  const DateTime first = make_datetime(2023, 1, 1);
  for (int i = 0; i < count; ++i) {
    Outage o;
    o.start = add_seconds(first, static_cast<std::int64_t>(next() % (365ULL * 86400)));
    // The first draw picks the range, the second the length: about 80 in 100 outages last 0 to 119
    // s, the others up to 14,399 s.
    o.duration_seconds = static_cast<std::int64_t>(next() % 100 < 80 ? next() % 120 : next() % 14400);
    o.cause = next() % 4 == 0 ? Cause::lan : Cause::provider;
    list.push_back(o);
  }
  // Starts are drawn in random order, while main takes front() and back() as first and last
  // observation. The comparison dereferences start, which the loop above sets for each entry.
  std::sort(list.begin(), list.end(), [](const Outage& a, const Outage& b) { return *a.start < *b.start; });
  return list;
}

std::vector<MonitoringPeriod> periods(int count) {
  std::vector<MonitoringPeriod> list;
  DateTime t = make_datetime(2023, 1, 1);
  for (int i = 0; i < count; ++i) {
    // Even entries run for 600 to 20,599 s, odd ones are gaps of 0 to 3,599 s. Each begins where
    // the previous one ended, so the timeline has no holes or overlaps.
    const DateTime end = add_seconds(t, static_cast<std::int64_t>(i % 2 ? next() % 3600 : 600 + next() % 20000));
    list.push_back({i % 2 ? MonitoringStatus::gap : MonitoringStatus::running, t, end});
    t = end;
  }
  return list;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of this thread: other programs on a busy machine do not count.
double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Each run builds its own figure, so rendering never gets one that an earlier run has already
// drawn.
void measure(const char* name, const std::function<Figure()>& build, int width, int height) {
  std::vector<double> builds, renders, totals, cpu;
  for (int run = 0; run < 11; ++run) {
    const double c0 = cpu_ms();
    const auto t0 = Clock::now();
    Figure figure = build();
    const double built = ms_since(t0);
    const auto t1 = Clock::now();
    const RgbaImage image = render_rgba(figure, width, height);
    const double rendered = ms_since(t1);
    cpu.push_back(cpu_ms() - c0);
    if (image.pixels.empty()) std::puts("no pixels");
    // The cold run is printed here and also stays in the medians, where one outlier among 11
    // values hardly matters.
    if (run == 0) std::printf("%-34s first run (cold caches): %7.1f ms\n", name, built + rendered);
    builds.push_back(built), renders.push_back(rendered), totals.push_back(built + rendered);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // With 11 values this is index 5, the true middle. Each column has its own median, so build
    // and render need not add up to total.
    return v[v.size() / 2];
  };
  std::printf("%-34s build %6.1f ms, layout+render %6.1f ms, total %6.1f ms, CPU %6.1f ms (medians of 11)\n",
              name, median(builds), median(renders), median(totals), median(cpu));
}

}  // namespace

int main() {
  const auto many = outages(10000);
  const auto runtime = periods(5000);
  measure("dashboard, 10,000 outages, 1080x620", [&] {
    // The figures fit together: 360 monitored and 5 unmonitored days make 365, and 360 / 365 gives
    // 98.6 percent coverage.
    return build_dashboard_figure(many, {.first_observation = many.front().start, .last_observation = many.back().start, .monitored_seconds = 360 * 86400, .availability_percent = 99.5, .elapsed_seconds = 365 * 86400, .unmonitored_seconds = 5 * 86400, .monitor_coverage_percent = 98.6});
  }, 1080, 620);
  measure("timeline, 5,000 periods, 1080x270", [&] { return build_monitor_timeline_figure(runtime); }, 1080, 270);

  Figure dashboard = build_dashboard_figure(many, {.first_observation = many.front().start, .last_observation = many.back().start, .monitored_seconds = 360 * 86400, .availability_percent = 99.5, .elapsed_seconds = 365 * 86400, .unmonitored_seconds = 5 * 86400, .monitor_coverage_percent = 98.6});
  // Untimed, so the exports below start from a figure that has been drawn once.
  render_rgba(dashboard, 1080, 620);
  for (const auto& [label, format, dpi, tight] :
       {std::tuple{"export PNG 180 dpi, cropped", plot::ImageFormat::png, 180.0, true},
        std::tuple{"export BMP 180 dpi, whole", plot::ImageFormat::bmp, 180.0, false},
        std::tuple{"export SVG, cropped", plot::ImageFormat::svg, 72.0, true}}) {
    const auto t0 = Clock::now();
    // Timed once per format, without a median, so these numbers scatter more than those above.
    const std::string bytes = figure_image_bytes(dashboard, format, dpi, tight);
    std::printf("%-34s %6.1f ms (%zu bytes)\n", label, ms_since(t0), bytes.size());
  }
  const auto t0 = Clock::now();
  // The call passes neither resolution nor cropping, so the label below has to be kept in step by
  // hand.
  const std::string dib = figure_dib_bytes(dashboard);
  std::printf("%-34s %6.1f ms (%zu bytes)\n", "clipboard DIB 150 dpi, cropped", ms_since(t0), dib.size());
  return 0;
}
