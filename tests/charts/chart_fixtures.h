// Small builders and finders for the chart tests.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "charts/charts.h"
#include "charts/plot/render_cairo.h"
#include "run_process.h"

namespace linkwacht::testing {

inline Outage outage_at(DateTime start, std::int64_t seconds, Cause cause = Cause::provider) {
  Outage o;
  o.start = start;
  o.duration_seconds = seconds;
  o.cause = cause;
  return o;
}

inline Outage outage_without_start(std::int64_t seconds, Cause cause = Cause::unknown) {
  Outage o;
  o.duration_seconds = seconds;
  o.cause = cause;
  return o;
}

inline std::vector<std::string> texts_of(const plot::Scene& scene, std::string_view tag) {
  std::vector<std::string> texts;
  for (const auto& t : scene.shapes<plot::TextShape>(tag)) texts.push_back(t->text);
  return texts;
}

inline const plot::TextShape& only_text(const plot::Scene& scene, std::string_view tag) {
  const auto found = scene.shapes<plot::TextShape>(tag);
  if (found.size() != 1) {
    ADD_FAILURE() << "expected one text tagged " << tag << ", found " << found.size();
    static const plot::TextShape none;
    return found.empty() ? none : *found.front();
  }
  return *found.front();
}

inline bool same_color(const plot::Color& a, const plot::Color& b) {
  return std::abs(a.r - b.r) < 1e-9 && std::abs(a.g - b.g) < 1e-9 && std::abs(a.b - b.b) < 1e-9 &&
         std::abs(a.a - b.a) < 1e-9;
}

// Scene boxes of a figure in points: figure fraction x → points.
inline double fx(const plot::Scene& s, double fraction) { return fraction * s.width_pt; }
inline double fy(const plot::Scene& s, double fraction) { return (1 - fraction) * s.height_pt; }

// Every line, marker and bar of the sets, series and rows as an item of its
// own: drawn one by one, the way a scene of a few shapes is drawn.
inline plot::Scene drawn_one_by_one(const plot::Scene& scene) {
  plot::Scene plain = scene;
  plain.items.clear();
  for (const plot::SceneItem& item : scene.items) {
    if (const auto* lines = std::get_if<plot::LineSet>(&item.shape)) {
      for (const plot::LineShape& l : lines->lines) plain.items.push_back({item.tag, l, item.clip});
    } else if (const auto* markers = std::get_if<plot::MarkerSet>(&item.shape)) {
      for (const plot::MarkerShape& m : markers->markers) plain.items.push_back({item.tag, m, item.clip});
    } else if (const auto* stems = std::get_if<plot::StemSeriesShape>(&item.shape)) {
      for (std::size_t i = 0; i < stems->size(); ++i) plain.items.push_back({item.tag, stems->at(i), item.clip});
    } else if (const auto* series = std::get_if<plot::MarkerSeriesShape>(&item.shape)) {
      for (std::size_t i = 0; i < series->size(); ++i) plain.items.push_back({item.tag, series->at(i), item.clip});
    } else if (const auto* row = std::get_if<plot::BarRowShape>(&item.shape)) {
      for (std::size_t i = 0; i < row->size(); ++i) plain.items.push_back({item.tag, row->at(i), item.clip});
    } else {
      plain.items.push_back(item);
    }
  }
  return plain;
}

// Share of the pixels of `area` (points) in which some channel differs by
// more than 96 of 255: another colour, not a shade at an antialiased rim.
inline double differing_share(const plot::RgbaImage& a, const plot::RgbaImage& b, const plot::Scene& scene,
                              const plot::Box& area) {
  const double sx = a.width / scene.width_pt, sy = a.height / scene.height_pt;
  const int x0 = int(area.x0 * sx), x1 = int(std::ceil(area.x1 * sx)), y0 = int(area.y0 * sy),
            y1 = int(std::ceil(area.y1 * sy));
  std::size_t differing = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::size_t i = (std::size_t(y) * a.width + x) * 4;
      for (std::size_t c = 0; c < 4; ++c)
        if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > 96) {
          ++differing;
          break;
        }
    }
  return double(differing) / double((x1 - x0) * (y1 - y0));
}

// The scene as a PDF page (one point a PDF unit), printed at 300 dpi by
// poppler: the route a report's page takes to paper.
inline plot::RgbaImage printed(const plot::Scene& scene, const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path pdf = folder / (name + ".pdf");
  plot::PdfWriter writer(pdf, pdf, scene.width_pt, scene.height_pt, {"Test", "Test", ""});
  writer.add_page(scene);
  writer.finish();
  const std::filesystem::path png = folder / name;
  const ProcessResult r =
      run_process({"/usr/bin/pdftoppm", "-r", "300", "-png", "-singlefile", pdf.string(), png.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  cairo_surface_t* image = cairo_image_surface_create_from_png((png.string() + ".png").c_str());
  plot::RgbaImage out;
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    out.width = cairo_image_surface_get_width(image), out.height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < out.height; ++y) out.pixels.insert(out.pixels.end(), data + y * stride, data + y * stride + out.width * 4);
  }
  cairo_surface_destroy(image);
  return out;
}

}  // namespace linkwacht::testing
