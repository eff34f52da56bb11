// The two figures of the window — the dashboard of the overview tab and the
// monitor runtime timeline — and the ways a figure
// leaves the program: an RGBA buffer for a Tk photo, image files and the
// clipboard's device-independent bitmap. No Tk in here.
//
// Typical use by the window:
//   plot::Figure figure = build_dashboard_figure(outages, dashboard_input(summary));
//   RgbaImage pixels = render_rgba(figure, panel_w, panel_h);   // also resizes
//   ... Tk_PhotoPutBlock(pixels.pixels.data(), 4 bytes a pixel, R G B A) ...
//   save_figure(figure, "/home/x/Linkwacht-Diagramme.png");     // 180 dpi, cropped
//   std::string dib = figure_dib_bytes(figure);                  // CF_DIB, 150 dpi
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charts/palette.h"
#include "charts/plot/color.h"
#include "charts/plot/figure.h"
#include "charts/plot/render_cairo.h"
#include "core/models.h"

namespace linkwacht {


using plot::Figure;
using plot::RgbaImage;

// What the dashboard shows besides the outages: the observed range and the
// monitored time of the same filter. Usually made from the filter's summary
// with `dashboard_input`.
struct DashboardFigureInput {
  std::optional<DateTime> first_observation = std::nullopt;
  std::optional<DateTime> last_observation = std::nullopt;
  std::int64_t monitored_seconds = 0;
  std::optional<double> availability_percent = std::nullopt;
  std::int64_t elapsed_seconds = 0;
  std::int64_t unmonitored_seconds = 0;
  std::optional<double> monitor_coverage_percent = std::nullopt;
};

DashboardFigureInput dashboard_input(const DashboardSummary& summary);

// The dashboard (10.8 × 6.2 in at 100 dpi): header, then four charts or, with
// no outages, the panel of monitored time. `outages` are the filtered
// outages in their filtered order (a vector of them or a filter's selection).
Figure build_dashboard_figure(OutageView outages, const DashboardFigureInput& input = {});

// The runtime timeline (10.8 × 2.7 in at 100 dpi) of `monitoring_timeline`'s
// periods; an empty list gives the empty state.
Figure build_monitor_timeline_figure(const std::vector<MonitoringPeriod>& periods);

// ---- Output -------------------------------------------------------------------

// Fits the figure to a panel of width_px × height_px (its size in inches
// becomes pixels / dpi, as a plotting canvas does; text keeps its point
// size) and renders it: straight RGBA, rows top down, ready for
// Tk_PhotoPutBlock (pitch = width × 4, pixelSize 4, offsets R=0, G=1, B=2,
// A=3). Later saves and copies use this size. Sizes below 1 pixel count as
// 1; throws linkwacht::Error when the pixels cannot be allocated.
// Figures hold no Tk or window state; build and render each on one thread
// at a time (text measuring caches are per thread).
RgbaImage render_rgba(Figure& figure, int width_px, int height_px);

// Saves the figure at its current size for "Diagramme exportieren": the
// format follows the extension, compared case-insensitively — ".png",
// ".jpg"/".jpeg", ".svg" cropped to the drawn content plus 0.1 in, ".bmp"
// the whole figure (24-bit). 180 dpi by default. The file is replaced
// atomically. Throws linkwacht::Error with a German message for an unknown
// extension or when rendering or writing fails; nothing is left behind then.
void save_figure(const Figure& figure, const std::filesystem::path& path, double dpi = 180);

// Encoded image bytes of the figure at its current size.
std::string figure_image_bytes(const Figure& figure, plot::ImageFormat format, double dpi, bool tight);

// Several raster encodings of the figure from one rendering, in the order asked for.
std::vector<std::string> figure_images(const Figure& figure, std::initializer_list<plot::ImageFormat> formats,
                                       double dpi, bool tight);

// The packed device-independent bitmap for the clipboard (CF_DIB): the
// 40-byte BITMAPINFOHEADER, then 24-bit blue-green-red rows, bottom row
// first, each padded to a multiple of 4 bytes; cropped to the drawn content,
// 150 dpi by default.
std::string figure_dib_bytes(const Figure& figure, double dpi = 150);

}  // namespace linkwacht
