// The sequential "Blues" colour scale of the heat map.
#pragma once

#include "charts/plot/color.h"

namespace linkwacht::plot {

// Linear interpolation through the nine ColorBrewer "Blues" colours;
// `t` is clamped to 0..1 (0 lightest, 1 darkest).
Color blues(double t);

}  // namespace linkwacht::plot
