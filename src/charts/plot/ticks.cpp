/*
 * Picks axis positions as whole multiples of a round step and writes them with one shared number
 * of decimals. Small tolerances absorb binary rounding in both parts.
 */
#include "charts/plot/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace linkwacht::plot {

std::vector<double> nice_ticks(double lo, double hi, int max_intervals, bool integer) {
  if (lo > hi) std::swap(lo, hi);
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
  max_intervals = std::max(1, max_intervals);
  const double span = hi - lo;
  if (span <= 0) return {lo};
  const double raw = span / max_intervals;
  double scale = std::pow(10.0, std::floor(std::log10(raw)));
  static constexpr double STEPS[] = {1, 2, 2.5, 5, 10};
  for (int attempt = 0; attempt < 4; ++attempt, scale *= 10) {
    // From 0 to 10 with at most 4 intervals, raw is 2.5 and scale 1, so 2.5 is the first step
    // large enough; with `integer` it is refused and 5 follows.
    for (double m : STEPS) {
      const double step = m * scale;
      if (integer && (step < 1 || std::fmod(step, 1.0) != 0)) continue;
      if (step < raw * (1 - 1e-9)) continue;
      const double first = std::ceil(lo / step - 1e-9);
      // 0.3 / 0.1 comes out just below 3; without the tolerance the tick at the upper limit would
      // be lost.
      const double last = std::floor(hi / step + 1e-9);
      if (last - first > max_intervals) continue;
      std::vector<double> ticks;
      for (double k = first; k <= last; ++k) {
        double value = k * step;
        if (std::fabs(value) < step * 1e-9) value = 0;
        ticks.push_back(value);
      }
      return ticks;
    }
  }
  return {lo, hi};
}

std::vector<std::string> tick_labels(const std::vector<double>& ticks) {
  int decimals = 0;
  for (double t : ticks) {
    while (decimals < 6) {
      const double scaled = t * std::pow(10.0, decimals);
      if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, std::fabs(scaled))) break;
      ++decimals;
    }
  }
  std::vector<std::string> labels;
  labels.reserve(ticks.size());
  for (double t : ticks) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(t));
    std::string text = buffer;
    std::replace(text.begin(), text.end(), '.', ',');
    // A value that rounds to zero gets no sign: -0.0000001 is labelled "0".
    const bool negative = t < 0 && text.find_first_not_of("0,") != std::string::npos;
    labels.push_back(negative ? "\u2212" + text : text);
  }
  return labels;
}

}  // namespace linkwacht::plot
