// Figures as pixels, image files and clipboard bytes.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pugixml.hpp>
#include <stb/stb_image.h>

#include <cstring>
#include <filesystem>

#include "chart_fixtures.h"
#include "foundation/errors.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using namespace linkwacht::testing;

// Assembles four bytes with the lowest address least significant, the order used in BMP and DIB
// headers: 98 07 00 00 gives 0x98 + 0x07 × 256 = 1944. The unsigned char cast keeps bytes above
// 0x7F from sign-extending where char is signed. The index is not checked, so at + 3 must lie
// inside b.
std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
// PNG stores its integers most significant byte first, so here 1944 is 00 00 07 98.
std::uint32_t be32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}
std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

Figure four_charts() {
  return build_dashboard_figure({outage_at(make_datetime(2024, 1, 9, 10), 90, Cause::lan),
                                 outage_at(make_datetime(2024, 3, 2, 23, 59), 7200)}, {.first_observation = make_datetime(2024, 1, 1), .last_observation = make_datetime(2024, 3, 31), .monitored_seconds = 86400, .availability_percent = 99.0, .elapsed_seconds = 86400, .unmonitored_seconds = 0, .monitor_coverage_percent = 100.0});
}

// The numbers agree with each other: 3 to 16 June counts 14 days, 12 monitored plus 2 unmonitored,
// and 12 / 14 is 85.7 percent.
Figure no_outages() {
  return build_dashboard_figure({}, {.first_observation = make_datetime(2024, 6, 3), .last_observation = make_datetime(2024, 6, 16), .monitored_seconds = 12 * 86400, .availability_percent = 100.0, .elapsed_seconds = 14 * 86400, .unmonitored_seconds = 2 * 86400, .monitor_coverage_percent = 85.7});
}

TEST(FigureOutput, BmpIsTheWholeFigureAt180DpiWhateverTheCaseOfItsExtension) {
  TempDir dir;
  const Figure figure = four_charts();
  save_figure(figure, dir / "Diagramm.BMP");
  const std::string bmp = read_bytes(dir / "Diagramm.BMP");
  // 14 bytes of file header plus 40 of info header; the fixed offsets read below lie inside them.
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(le32(bmp, 2), bmp.size());
  EXPECT_EQ(le32(bmp, 18), 1944u);  // 10.8 in × 180
  // A positive height also means rows stored bottom-up; a top-down bitmap has a negative one,
  // which would read as a huge unsigned value.
  EXPECT_EQ(le32(bmp, 22), 1116u);  // 6.2 in × 180
  EXPECT_EQ(le16(bmp, 28), 24u);
}

TEST(FigureOutput, PngJpegAndSvgAreCroppedToTheDrawing) {
  TempDir dir;
  for (const auto& make : {four_charts, no_outages}) {
    const Figure figure = make();
    save_figure(figure, dir / "Diagramm.png");
    const std::string png = read_bytes(dir / "Diagramm.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The 8-byte signature, 4-byte chunk length and 4-byte chunk type come first, which puts the
    // IHDR width at 16 and the height at 20.
    const std::uint32_t w = be32(png, 16), h = be32(png, 20);
    EXPECT_LT(w, 1944u);
    EXPECT_LT(h, 1116u);
    // The exact crop depends on what is drawn, so only a range is checked: smaller than the full
    // page, but more than half of it each way.
    EXPECT_GT(w, 1944u / 2);
    EXPECT_GT(h, 1116u / 2);

    save_figure(figure, dir / "Diagramm.jpg");
    const std::string jpg = read_bytes(dir / "Diagramm.jpg");
    EXPECT_EQ(jpg.substr(0, 3), "\xFF\xD8\xFF");
    int jw = 0, jh = 0, channels = 0;
    ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(jpg.data()), static_cast<int>(jpg.size()),
                                      &jw, &jh, &channels));
    EXPECT_EQ(static_cast<std::uint32_t>(jw), w);
    EXPECT_EQ(static_cast<std::uint32_t>(jh), h);

    save_figure(figure, dir / "Diagramm.svg");
    pugi::xml_document svg;
    ASSERT_TRUE(svg.load_file((dir / "Diagramm.svg").c_str()));
    EXPECT_STREQ(svg.document_element().name(), "svg");
    const double svg_width = std::stod(svg.document_element().attribute("width").value());
    // The SVG is measured in points, 72 to the inch, so the full width would be 777.6. std::stod
    // stops at a unit suffix and throws if the attribute is missing.
    EXPECT_LT(svg_width, 10.8 * 72);
    EXPECT_GT(svg_width, 10.8 * 72 / 2);
  }
}

TEST(FigureOutput, RefusedNamesAndFailedWritesLeaveNothingBehind) {
  TempDir dir;
  const Figure figure = four_charts();
  try {
    save_figure(figure, dir / "Diagramm.gif");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(".gif"), std::string::npos);
  }
  EXPECT_THROW(save_figure(figure, dir / "Diagramm"), Error);
  // The parent directory does not exist, and saving must fail rather than create it.
  EXPECT_THROW(save_figure(figure, dir / "fehlt" / "Diagramm.png"), Error);
  // Has to run before alt.png is written; it also catches leftover temporary files from the three
  // refused saves.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // An existing file is replaced as a whole.
  write_bytes(dir / "alt.png", "old");
  save_figure(figure, dir / "alt.png");
  EXPECT_EQ(read_bytes(dir / "alt.png").substr(1, 3), "PNG");
}

TEST(FigureOutput, NamesWithUmlautsAndUpperCaseExtensions) {
  TempDir dir;
  const Figure figure = four_charts();
  // The u8 literal makes the path decode as UTF-8 instead of the platform's narrow encoding.
  const std::filesystem::path path = dir.path() / std::filesystem::path(u8"Störungen Übersicht.PNG");
  save_figure(figure, path);
  EXPECT_EQ(read_bytes(path).substr(1, 3), "PNG");
  save_figure(figure, dir / "Diagramm.JPEG");
  EXPECT_EQ(read_bytes(dir / "Diagramm.JPEG").substr(0, 2), "\xFF\xD8");
}

TEST(FigureOutput, DibIsTheCroppedBitmapWithoutItsFileHeader) {
  const Figure figure = no_outages();
  const std::string dib = figure_dib_bytes(figure);
  ASSERT_GE(dib.size(), 40u);
  EXPECT_EQ(le32(dib, 0), 40u);  // BITMAPINFOHEADER
  const std::int32_t w = static_cast<std::int32_t>(le32(dib, 4)), h = static_cast<std::int32_t>(le32(dib, 8));
  EXPECT_EQ(le16(dib, 12), 1u);   // planes
  EXPECT_EQ(le16(dib, 14), 24u);  // bits per pixel
  EXPECT_EQ(le32(dib, 16), 0u);   // BI_RGB
  // Rows are padded to a multiple of four bytes: a width of 1501 needs 4503 bytes and takes 4504.
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  // Fatal on mismatch, because the pixel loop computes its offsets into dib from w, h and stride.
  ASSERT_EQ(dib.size(), 40 + stride * static_cast<std::size_t>(h));

  // The same picture as the cropped 150-dpi PNG, rows bottom-up in blue-green-red.
  const std::string png = figure_image_bytes(figure, plot::ImageFormat::png, 150, true);
  int pw = 0, ph = 0, channels = 0;
  // The final 3 forces RGB output whatever the PNG holds; channels receives the file's own count.
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                          &pw, &ph, &channels, 3);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pw, w);
  EXPECT_EQ(ph, h);
  EXPECT_LT(w, 1620);  // 10.8 in × 150, cropped
  std::size_t differences = 0;
  for (int y = 0; y < h && y < ph; ++y)
    for (int x = 0; x < w && x < pw; ++x) {
      // Skips the 40-byte header and flips the row: the top picture row, y = 0, is the last one
      // stored, h - 1.
      const unsigned char* bgr = reinterpret_cast<const unsigned char*>(dib.data()) + 40 +
                                 static_cast<std::size_t>(h - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
      const stbi_uc* rgb = pixels + (static_cast<std::size_t>(y) * pw + x) * 3;
      // Counted instead of asserted per pixel, so a mismatch gives one failure with its extent.
      if (bgr[0] != rgb[2] || bgr[1] != rgb[1] || bgr[2] != rgb[0]) ++differences;
    }
  stbi_image_free(pixels);
  EXPECT_EQ(differences, 0u);
  // Checks the padding of the first stored row; when w is a multiple of four there is none and the
  // loop does not run.
  for (std::size_t pad = 3 * static_cast<std::size_t>(w); pad < stride; ++pad) EXPECT_EQ(dib[40 + pad], 0);
}

TEST(FigureOutput, RgbaFollowsThePanelSize) {
  Figure figure = no_outages();
  // Also resizes the figure, at 100 pixels to the inch: 900 × 500 becomes 9.0 × 5.0 in. The checks
  // at the end depend on this call.
  const RgbaImage image = render_rgba(figure, 900, 500);
  ASSERT_EQ(image.width, 900);
  ASSERT_EQ(image.height, 500);
  ASSERT_EQ(image.pixels.size(), 900u * 500 * 4);
  EXPECT_DOUBLE_EQ(figure.width_in(), 9.0);
  EXPECT_DOUBLE_EQ(figure.height_in(), 5.0);

  // Takes fractions of the figure measured from the bottom left, while pixel rows run from the
  // top, hence 1 - fy. fx must stay below 1 and fy above 0 to remain inside the image.
  const auto pixel = [&](double fx, double fy) {
    const std::size_t x = static_cast<std::size_t>(fx * image.width), y = static_cast<std::size_t>((1 - fy) * image.height);
    const std::uint8_t* p = &image.pixels[(y * image.width + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(0.02, 0.02), (std::array<int, 4>{255, 255, 255, 255}));  // paper
  // Inside the teal coverage bar: panel x 0.12 + 0.76 × 0.2, y 0.15 + 0.54 × (1.0 / 1.8).
  const auto teal = pixel(0.12 + 0.76 * 0.2, 0.15 + 0.54 * (0.25 + 0.75) / 1.8 + 0.01);
  EXPECT_EQ(teal, (std::array<int, 4>{0x16, 0x85, 0x6E, 255}));
  // Later saves use the panel's size.
  const std::string bmp = figure_image_bytes(figure, plot::ImageFormat::bmp, 180, false);
  // 9.0 in × 180, and 5.0 in × 180 for the height.
  EXPECT_EQ(le32(bmp, 18), 1620u);
  EXPECT_EQ(le32(bmp, 22), 900u);
}

TEST(FigureOutput, TheFontHasEveryCharacterTheFiguresUse) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  plot::detail::configure_context(context);
  for (const bool bold : {false, true}) {
    PangoLayout* layout = plot::detail::make_layout(context, "äöüÄÖÜß · „Lief nicht“ … – −", {10, bold});
    // Zero means no character fell back to a missing-glyph box, but not which font supplied the
    // glyphs; the family check below covers the requested font.
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
    PangoFont* font = pango_context_load_font(context, pango_layout_get_font_description(layout));
    ASSERT_NE(font, nullptr);
    PangoFontDescription* used = pango_font_describe(font);
    // The family string belongs to used, so it is compared before the description is freed.
    EXPECT_STREQ(pango_font_description_get_family(used), "DejaVu Sans");
    pango_font_description_free(used);
    g_object_unref(font);
    g_object_unref(layout);
  }
  g_object_unref(context);
}

}  // namespace
}  // namespace linkwacht
