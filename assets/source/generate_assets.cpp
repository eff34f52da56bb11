// Draws the program's mark: the window icon (.ico holding PNG images), the
// header logo PNGs and an SVG. Run from the repository root after changing
// the drawing:
//
//   g++ -std=c++20 -O2 assets/source/generate_assets.cpp \
//       $(pkg-config --cflags --libs cairo) -o /tmp/generate_assets
//   /tmp/generate_assets assets
//
// The mark: a rounded square in the window's ink colour with a pulse line (the
// watched connection) in teal and white, and an orange dot where it is watched.
#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb {
  double r, g, b;
};
constexpr Rgb hex(unsigned v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }
constexpr Rgb INK = hex(0x17324D);
constexpr Rgb TEAL = hex(0x16856E);
constexpr Rgb ORANGE = hex(0xD77A2A);
constexpr Rgb LIGHT = hex(0xCFE2E8);

void set(cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void rounded_square(cairo_t* cr, double x, double y, double size, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + size - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + size - radius, y + size - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + size - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Drawn on a 256-unit square; `pixels` only thickens lines for tiny sizes.
void draw_mark(cairo_t* cr, double pixels) {
  const bool tiny = pixels < 30;
  rounded_square(cr, 8, 8, 240, 54);
  set(cr, INK);
  cairo_fill(cr);

  // A faint inner ring: the watch.
  if (!tiny) {
    cairo_arc(cr, 128, 128, 84, 0, 2 * M_PI);
    set(cr, LIGHT, 0.22);
    cairo_set_line_width(cr, 10);
    cairo_stroke(cr);
  }

  // The pulse: flat, a sharp rise and fall, flat again.
  const double width = tiny ? 30 : 20;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, 40, 140);
  cairo_line_to(cr, 92, 140);
  cairo_line_to(cr, 116, 72);
  cairo_line_to(cr, 146, 196);
  cairo_line_to(cr, 170, 120);
  cairo_line_to(cr, 184, 140);
  cairo_line_to(cr, 198, 140);
  set(cr, TEAL);
  cairo_set_line_width(cr, width + (tiny ? 10 : 14));
  cairo_stroke_preserve(cr);
  set(cr, hex(0xFFFFFF));
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);

  // The watched point.
  cairo_arc(cr, 208, 140, tiny ? 24 : 20, 0, 2 * M_PI);
  set(cr, ORANGE);
  cairo_fill(cr);
}

std::string png_bytes(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, size / 256.0, size / 256.0);
  draw_mark(cr, size);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void put_le(std::string& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 255));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "assets";
  const std::vector<int> sizes = {16, 24, 32, 48, 64, 128, 256};
  std::vector<std::string> images;
  for (const int size : sizes) {
    images.push_back(png_bytes(size));
    write_file(folder + "/logo-" + std::to_string(size) + ".png", images.back());
  }

  // .ico: a directory of PNG-compressed entries, one per size.
  std::string ico;
  put_le(ico, 0, 2);
  put_le(ico, 1, 2);
  put_le(ico, static_cast<std::uint32_t>(sizes.size()), 2);
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const int side = sizes[i] >= 256 ? 0 : sizes[i];
    put_le(ico, static_cast<std::uint32_t>(side), 1);
    put_le(ico, static_cast<std::uint32_t>(side), 1);
    put_le(ico, 0, 1);   // no palette
    put_le(ico, 0, 1);   // reserved
    put_le(ico, 1, 2);   // planes
    put_le(ico, 32, 2);  // bits per pixel
    put_le(ico, static_cast<std::uint32_t>(images[i].size()), 4);
    put_le(ico, offset, 4);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const std::string& image : images) ico += image;
  write_file(folder + "/linkwacht-ridezivaza.ico", ico);

  const std::string svg_path = folder + "/logo.svg";
  cairo_surface_t* svg = cairo_svg_surface_create(svg_path.c_str(), 256, 256);
  cairo_t* cr = cairo_create(svg);
  draw_mark(cr, 256);
  cairo_destroy(cr);
  cairo_surface_destroy(svg);
  std::printf("wrote %zu PNG sizes, the icon and the SVG to %s\n", sizes.size(), folder.c_str());
  return 0;
}
