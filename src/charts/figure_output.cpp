// Figures to pixels, files and clipboard bytes.
#include <cmath>

#include "charts/charts.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht {

// Turns a figure's layout into window pixels, encoded image bytes, a file or clipboard bytes.
// Saving and the clipboard both go through figure_image_bytes. Only the pixel path changes the
// figure: it first resizes it to the requested pixels, at least 1 per side, so 800 pixels at 100
// dpi make 8 inches.
RgbaImage render_rgba(Figure& figure, int width_px, int height_px) {
  width_px = std::max(1, width_px);
  height_px = std::max(1, height_px);
  figure.set_size_inches(width_px / figure.dpi(), height_px / figure.dpi());
  return plot::render_rgba(figure.layout(), width_px, height_px);
}

std::string figure_image_bytes(const Figure& figure, plot::ImageFormat format, double dpi, bool tight) {
  return plot::render_image(figure.layout(), format, dpi, tight);
}

std::vector<std::string> figure_images(const Figure& figure, std::initializer_list<plot::ImageFormat> formats,
                                       double dpi, bool tight) {
  // The layout is computed once and shared by all requested formats.
  return plot::render_images(figure.layout(), formats, dpi, tight);
}

void save_figure(const Figure& figure, const std::filesystem::path& path, double dpi) {
  // Lower-casing lets "Plan.PNG" match ".png"; an unsuitable name throws before anything is
  // rendered.
  const std::string extension = ascii_lower(path_text(path.extension()));
  plot::ImageFormat format;
  bool tight = true;
  if (extension == ".png") {
    format = plot::ImageFormat::png;
  } else if (extension == ".jpg" || extension == ".jpeg") {
    format = plot::ImageFormat::jpeg;
  } else if (extension == ".svg") {
    format = plot::ImageFormat::svg;
  } else if (extension == ".bmp") {
    format = plot::ImageFormat::bmp;
    tight = false;
  } else if (extension.empty()) {
    throw Error(ErrorKind::value_error, "Der Dateiname „" + path_text(path.filename()) +
                                  "“ hat keine Endung. Möglich sind .png, .jpg, .bmp und .svg.");
  } else {
    throw Error(ErrorKind::value_error, "Unbekanntes Bildformat „" + extension +
                                  "“. Möglich sind .png, .jpg, .bmp und .svg.");
  }
  // The image is complete in memory before writing starts, so a failed rendering leaves the target
  // untouched.
  write_file_atomically(path, figure_image_bytes(figure, format, dpi, tight));
}

std::string figure_dib_bytes(const Figure& figure, double dpi) {
  std::string bmp = figure_image_bytes(figure, plot::ImageFormat::bmp, dpi, true);
  // A clipboard DIB is a BMP without its 14-byte file header, beginning directly at the info
  // header.
  constexpr std::size_t FILE_HEADER = 14;
  if (bmp.size() <= FILE_HEADER) throw Error(ErrorKind::render_error, "Das Bild konnte nicht erzeugt werden.");
  return bmp.substr(FILE_HEADER);
}

}  // namespace linkwacht
