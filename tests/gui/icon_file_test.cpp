// Reading the icon file's PNG entries.
#include "gui/icon_file.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace linkwacht::testing {
namespace {

// Checks the icon reader by the widths stored in the PNG data it returns, first with the shipped
// file and then with damaged input. The width helper needs at least 20 bytes and does not check
// for them; bytes 00 00 01 00 give 256.
int png_width(const std::string& png) {
  // IHDR starts at byte 16 with the width, big-endian.
  int width = 0;
  for (int i = 16; i < 20; ++i) width = (width << 8) | static_cast<unsigned char>(png[static_cast<std::size_t>(i)]);
  return width;
}

TEST(IconFile, ShippedIconHoldsEverySizeLargestFirst) {
  const std::string bytes = read_bytes(std::filesystem::path(LINKWACHT_SOURCE_DIR) / "assets" / "linkwacht-ridezivaza.ico");
  const auto images = png_images_in_ico(bytes);
  std::vector<int> widths;
  for (const auto& image : images) widths.push_back(png_width(image));
  EXPECT_EQ(widths, (std::vector<int>{256, 128, 64, 48, 32, 24, 16}));
}

TEST(IconFile, MalformedInputGivesNoImages) {
  const std::string good = read_bytes(std::filesystem::path(LINKWACHT_SOURCE_DIR) / "assets" / "linkwacht-ridezivaza.ico");
  std::string wrong_offset = good;
  // Six header bytes precede the first entry, whose data offset sits in its bytes 12 to 15, lowest
  // byte first.
  wrong_offset[6 + 12] = '\xFF';  // first entry points far beyond the end
  wrong_offset[6 + 15] = '\x7F';
  for (const std::string& bytes : {std::string(), std::string("\0\0\1\0", 4), std::string("\0\0\2\0\1\0", 6),
                                   good.substr(0, 30), std::string("\0\0\1\0\xFF\xFF", 6)}) {
    EXPECT_TRUE(png_images_in_ico(bytes).empty());
  }
  // Only the damaged entry is dropped: seven images less one.
  EXPECT_EQ(png_images_in_ico(wrong_offset).size(), 6u);
}

}  // namespace
}  // namespace linkwacht::testing
