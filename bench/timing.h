// Timing inside a benchmark: milliseconds since a point, and the median and
// maximum of repeated runs of an action.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace linkwacht::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Stats {
  double median, max;
};

// Times `action(i)` for i in [0, repeats); `before(i)` runs first, untimed.
inline Stats measure(int repeats, const std::function<void(int)>& before, const std::function<void(int)>& action) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    if (before) before(i);
    const auto start = Clock::now();
    action(i);
    times.push_back(ms_since(start));
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

inline Stats measure(int repeats, const std::function<void(int)>& action) { return measure(repeats, {}, action); }

}  // namespace linkwacht::bench
