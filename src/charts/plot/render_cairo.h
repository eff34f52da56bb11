// Renderers of scenes: Cairo drawing, raster images, PNG, JPEG, BMP, SVG, and
// PDF documents of many pages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "charts/plot/scene.h"

typedef struct _cairo cairo_t;

namespace linkwacht::plot {

// Straight (not premultiplied) RGBA, rows top to bottom, 4 bytes a pixel.
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

enum class ImageFormat { png, jpeg, bmp, svg };

// Draws the items (not the background) with one point = `scale` device units.
void draw_scene(cairo_t* cr, const Scene& scene, double scale);

// The whole scene scaled to width_px × height_px on its background.
RgbaImage render_rgba(const Scene& scene, int width_px, int height_px);

// Region of the output in device pixels (points for SVG).
struct PixelBox {
  double x = 0, y = 0, width = 0, height = 0;
};
// The drawn extents at `dpi`, padded by 0.1 inch and rounded outward to
// whole pixels; the whole page when nothing is drawn.
PixelBox tight_box(const Scene& scene, double dpi);

// Encoded image at `dpi` (SVG always in points), over the scene's background,
// cropped to `tight_box` when `tight`, else the whole page.
// Throws linkwacht::Error with a German message when encoding fails.
std::string render_image(const Scene& scene, ImageFormat format, double dpi, bool tight);

// Several raster encodings (PNG, JPEG, BMP) of one rendering, in the order
// asked for; SVG is refused.
std::vector<std::string> render_images(const Scene& scene, std::initializer_list<ImageFormat> formats,
                                       double dpi, bool tight);

// A PDF written page by page: each page a scene of the page's size in
// points, drawn on white paper (its background is not painted). Fonts are
// embedded as subsets. The file is written as given; writing it atomically
// is the caller's part.
struct PdfMetadata {
  std::string title, creator;
  std::string created;  // ISO 8601 with offset, "2024-03-22T10:15:00+01:00"
};
class PdfWriter {
 public:
  // Throws Error(ErrorKind::os_error) naming `shown_as` with the system's
  // reason in German when `file` cannot be opened or written.
  PdfWriter(const std::filesystem::path& file, const std::filesystem::path& shown_as, double width_pt,
            double height_pt, const PdfMetadata& metadata);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void add_page(const Scene& page);
  // Completes and closes the file; errors as for the constructor, and
  // Error(ErrorKind::render_error) when Cairo fails.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace linkwacht::plot
