// The print thinning of figures on report pages: what it leaves out must not
// change the print.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <random>

#include "charts/plot/render_cairo.h"
#include "charts/plot/scene.h"
#include "charts/plot/culling.h"

namespace linkwacht {
namespace {

using plot::Color;
using plot::MarkerSet;
using plot::MarkerShape;
using plot::Scene;

constexpr double PRINT_DPI = 300;

// The duration chart's shape: one marker a row, rows far closer than a
// pixel, durations at random and mostly short, two styles.
Scene dense_rows(std::size_t count, double fill_alpha = 1.0) {
  std::mt19937 random(7);
  std::exponential_distribution<double> x(1 / 12.0);
  Scene scene;
  scene.width_pt = 360, scene.height_pt = 200;
  MarkerSet set;
  for (std::size_t row = 0; row < count; ++row) {
    const Color fill = row % 5 == 0 ? Color::hex("#D77A2A", fill_alpha) : Color::hex("#287C9E", fill_alpha);
    set.markers.push_back(MarkerShape{{40 + std::min(250.0, x(random)), 20 + 160.0 * row / count}, 6.5, fill, Color::hex("#17324D"), 0.6});
  }
  scene.items.push_back({"duration.marker", set, std::nullopt});
  return scene;
}

const std::vector<MarkerShape>& markers(const Scene& scene) {
  return std::get<MarkerSet>(scene.items.front().shape).markers;
}

// Pixels of the scene at print resolution, sampled at pixel centres (no
// smoothing), the raster laid on the markers' extent as the thinning lays it.
std::vector<std::uint32_t> print_pixels(const Scene& scene, const std::vector<MarkerShape>& extent_of, double scale) {
  double x0 = 1e9, y0 = 1e9;
  for (const MarkerShape& m : extent_of) {
    const double r = m.diameter / 2 + m.edge_width / 2;
    x0 = std::min(x0, m.center.x - r), y0 = std::min(y0, m.center.y - r);
  }
  const double device = scale * PRINT_DPI / 72.0;
  const int w = static_cast<int>(scene.width_pt * device), h = static_cast<int>(scene.height_pt * device);
  // Drawn as a vector target draws it: onto a recording, replayed onto
  // the raster (a raster target would thin the markers by itself).
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* rc = cairo_create(recording);
  cairo_set_antialias(rc, CAIRO_ANTIALIAS_NONE);
  cairo_scale(rc, device, device);
  cairo_translate(rc, -x0, -y0);
  plot::draw_scene(rc, scene, device);
  cairo_destroy(rc);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, recording, 0, 0);
  cairo_paint(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(recording);
  std::vector<std::uint32_t> pixels;
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) + y * stride);
    pixels.insert(pixels.end(), row, row + w);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return pixels;
}

TEST(ReportPrint, HiddenMarkersAreLeftOutAndThePrintStaysTheSame) {
  for (const auto& [scale, count] : {std::pair{0.5, 6000}, std::pair{0.85, 20000}}) {
    SCOPED_TRACE(scale);
    const Scene scene = dense_rows(count);
    const Scene thinned = plot::culling::thinned_for_print(scene, scale);
    const std::size_t kept = markers(thinned).size();
    // Many markers lie under later ones: the point of the thinning.
    EXPECT_LT(kept, markers(scene).size() * 9 / 10);
    EXPECT_GT(kept, 100u);
    // Kept markers stay in their order.
    EXPECT_TRUE(std::is_sorted(markers(thinned).begin(), markers(thinned).end(),
                               [](const MarkerShape& a, const MarkerShape& b) { return a.center.y < b.center.y; }));
    const auto before = print_pixels(scene, markers(scene), scale);
    const auto after = print_pixels(thinned, markers(scene), scale);
    ASSERT_EQ(before.size(), after.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
    // Only pixels whose centre lies within a fraction of a pixel of a rim may
    // flip: Cairo fills a circle as a polygon a little inside it.
    EXPECT_LE(differing, before.size() / 500) << differing << " of " << before.size();
  }
}

TEST(ReportPrint, MarkersThatHideNothingOrLieBetweenPixelCentresStay) {
  // Translucent markers let the earlier ones show through.
  const Scene translucent = dense_rows(2000, 0.5);
  EXPECT_EQ(markers(plot::culling::thinned_for_print(translucent, 0.5)).size(), 2000u);

  // Tiny markers on the same spot: none covers a pixel centre, so none hides another.
  Scene tiny;
  MarkerSet set;
  for (int i = 0; i < 3; ++i) set.markers.push_back(MarkerShape{{10.1, 10.1}, 0.05, Color::hex("#287C9E"), {}, 0});
  tiny.items.push_back({"dots", set, std::nullopt});
  EXPECT_EQ(markers(plot::culling::thinned_for_print(tiny, 0.5)).size(), 3u);

  // Identical opaque markers: only the last one shows.
  Scene same;
  set.markers.assign(4, MarkerShape{{10, 10}, 6.5, Color::hex("#287C9E"), Color::hex("#17324D"), 0.6});
  set.markers.back().fill = Color::hex("#D77A2A");
  same.items.push_back({"same", set, std::nullopt});
  const Scene thinned = plot::culling::thinned_for_print(same, 0.5);
  ASSERT_EQ(markers(thinned).size(), 1u);
  EXPECT_EQ(markers(thinned).front().fill, Color::hex("#D77A2A"));
}

}  // namespace
}  // namespace linkwacht
