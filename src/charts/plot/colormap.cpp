/*
 * Maps a number to an opaque colour by finding the two neighbouring entries of a constant table
 * and blending their channels.
 */
#include "charts/plot/colormap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace linkwacht::plot {

namespace {

constexpr std::array<Color, 9> BLUES_9 = {
    Color::hex("#F7FBFF"), Color::hex("#DEEBF7"), Color::hex("#C6DBEF"),
    Color::hex("#9ECAE1"), Color::hex("#6BAED6"), Color::hex("#4292C6"),
    Color::hex("#2171B5"), Color::hex("#08519C"), Color::hex("#08306B"),
};

}  // namespace

Color blues(double t) {
  if (!(t > 0)) t = 0;  // also catches NaN
  t = std::min(t, 1.0);
  const double position = t * (BLUES_9.size() - 1);
  // Capped at 7 so that lower + 1 stays inside the table: t = 1 gives position 8, lower 7 and f =
  // 1, the last colour.
  const std::size_t lower = std::min<std::size_t>(static_cast<std::size_t>(position), BLUES_9.size() - 2);
  const double f = position - static_cast<double>(lower);
  const Color& a = BLUES_9[lower];
  const Color& b = BLUES_9[lower + 1];
  return Color{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, 1.0};
}

}  // namespace linkwacht::plot
