// Tick positions and labels of numeric axes at round steps (1, 2, 2.5, 5 × 10^k).
#pragma once

#include <string>
#include <vector>

namespace linkwacht::plot {

// Ticks inside [lo, hi] at the smallest round step that gives at most
// `max_intervals` intervals; with `integer` only whole-number steps.
std::vector<double> nice_ticks(double lo, double hi, int max_intervals, bool integer = false);

// Labels with as many decimals as the steps need, a decimal comma and a
// true minus sign: 0, 2,5, 5, 7,5 ...
std::vector<std::string> tick_labels(const std::vector<double>& ticks);

}  // namespace linkwacht::plot
