// Which shapes of a scene a target can show: with a hundred thousand rows a
// chart holds far more markers, stems and bars than a raster has pixels or
// a print has dots, and nearly all of them lie under later ones. These
// decisions are pure geometry on device units (no drawing library), so the
// renderers ask them and tests check them on small tables of shapes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "charts/plot/scene.h"

namespace linkwacht::plot::culling {

// User space (points) to device units, as Cairo's matrix:
// device x = xx·x + xy·y + x0, device y = yx·x + yy·y + y0.
struct DeviceTransform {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;

  static DeviceTransform scaled(double scale, double dx = 0, double dy = 0) { return {scale, 0, 0, scale, dx, dy}; }
  Point apply(Point p) const { return {xx * p.x + xy * p.y + x0, yx * p.x + yy * p.y + y0}; }
  bool axis_aligned() const { return xy == 0 && yx == 0 && xx > 0 && yy > 0; }
};

// A raster of width × height device pixels.
struct PixelGrid {
  int width = 0, height = 0;
  // The pixel under user point p, or -1 off the raster.
  std::int64_t index(const DeviceTransform& t, Point p) const;
  std::size_t size() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }
};

// The cell size (device units) below which a target shows no difference: a
// pixel on a raster, a 300 dpi dot on a PDF page (in points), a tenth of a
// unit on SVG, which may be enlarged without limit.
inline constexpr double RASTER_CELL = 1.0, PRINT_CELL = 72.0 / 300.0, VECTOR_CELL = 0.1;

// Of a series' stems that start on one cell and point the same way only the
// longest, which covers the shorter ones. Indices in point order.
std::vector<std::uint32_t> visible_stems(const StemSeriesShape& s, const DeviceTransform& t, double cell);
// Of a series' markers of one style whose centres fall on one cell only the
// last drawn, which covers the earlier ones but for a rim fraction.
std::vector<std::uint32_t> visible_markers(const MarkerSeriesShape& s, const DeviceTransform& t, double cell);

// A PDF page's markers of a series as layers of round dots (a zero-length
// line with round caps is a true disc in PDF): each marker an outer dot in
// its edge colour (diameter + edge width) under an inner dot in its fill
// colour (diameter - edge width), which looks as a filled and outlined
// circle does. A layer wholly under later outer dots (on a grid of a quarter
// of `cell`, with as much margin) is left out; layers of one paint become
// one batch, one path for Cairo instead of one a marker: consecutive ones,
// and a later one that no layer drawn in between overlaps.
// `kept` are the markers to draw, in order. Nothing when the colours are not
// opaque, a marker has no edge, or the transformation is not a uniform scale.
struct DotBatch {
  bool outer = false;     // the edge colour's dot, else the fill's
  std::uint8_t style = 0;
  std::vector<std::uint32_t> markers;  // in drawing order
};
std::optional<std::vector<DotBatch>> marker_dot_batches(const MarkerSeriesShape& s,
                                                        const std::vector<std::uint32_t>& kept,
                                                        const DeviceTransform& t, double cell);

// Of a marker set on a raster, the markers to draw, in order: of markers of
// one style whose centres fall on one pixel only the last; markers off the
// raster are all kept. Nothing when the set has more than 255 styles (then
// every marker is drawn).
std::optional<std::vector<std::uint32_t>> markers_on_pixels(const MarkerSet& set, const DeviceTransform& t,
                                                            const PixelGrid& grid);
// Of the lines [begin, end) of a set (one colour and width) on a raster, the
// path to stroke, in order: of horizontal lines (left to right) that start on
// one pixel only the longest, at the place of the first of them.
std::vector<std::uint32_t> lines_on_pixels(const LineSet& set, std::size_t begin, std::size_t end,
                                           const DeviceTransform& t, const PixelGrid& grid);

// A vector target's bars of a row: a bar is left out only where the later
// bars over every cell it reaches let less than a quarter of it through.
// Indices in bar order; every bar when the transformation is not axis
// aligned or the cells would make too large a table.
std::vector<std::uint32_t> showing_bars(const BarRowShape& row, const DeviceTransform& t, double cell,
                                        const std::optional<Box>& clip);

// A raster target's row of bars as one image: each pixel what drawing the
// bars one by one (fill, hatch, outline, each by the share of the pixel it
// covers) leaves there, from the last bar back until nothing beneath shows.
struct RowImage {
  std::int64_t x = 0, y = 0;  // device pixel of the top left corner
  std::size_t columns = 0, rows = 0;
  std::vector<std::uint32_t> argb;  // premultiplied, row-major, as Cairo's ARGB32
};
// Nothing when the row cannot be composited (too tall for the table; not
// axis aligned): it is then drawn bar by bar. An image without pixels when
// nothing of the row lies on the raster.
std::optional<RowImage> composite_bar_row(const BarRowShape& row, const DeviceTransform& t,
                                          const std::optional<Box>& clip, const PixelGrid& grid);
// Area of the device rectangle [x0, x1] × [y0, y1] that a hatch covers:
// bands x + y = 6k in user space, 1 point wide (the renderer's hatch).
double hatch_area(const DeviceTransform& t, double x0, double y0, double x1, double y1);

// The scene as a print at `scale` (page points per scene point) shows it:
// markers of sets wholly hidden by later ones of their set on a 300 dpi
// print left out, and of horizontal stems of one colour and width from the
// same point only the longest kept. Looks the same at any zoom.
Scene thinned_for_print(Scene scene, double scale);

}  // namespace linkwacht::plot::culling
