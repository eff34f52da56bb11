// The window icon and the header logo. Both are optional: a missing or broken
// file leaves the system icon or an empty logo place, and nothing is reported.
#include "gui/icon_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "charts/palette.h"
#include "core/paths.h"
#include "foundation/file_io.h"
#include "gui/app.h"

namespace linkwacht {

using namespace ui;

namespace {

std::uint32_t read_le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

}  // namespace

// The PNG images stored in an .ico file (the modern form of icon entries),
// largest first. Entries in the old bitmap form are skipped.
std::vector<std::string> png_images_in_ico(const std::string& bytes) {
  std::vector<std::pair<std::uint32_t, std::string>> images;
  if (bytes.size() < 6 || read_le(bytes, 0, 2) != 0 || read_le(bytes, 2, 2) != 1) return {};
  const std::uint32_t count = read_le(bytes, 4, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    if (entry + 16 > bytes.size()) break;
    const std::uint32_t size = read_le(bytes, entry + 8, 4);
    const std::uint32_t offset = read_le(bytes, entry + 12, 4);
    if (offset > bytes.size() || size > bytes.size() - offset || size < 8) continue;
    std::string image = bytes.substr(offset, size);
    if (image.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) continue;
    std::uint32_t side = static_cast<unsigned char>(bytes[entry]);
    if (side == 0) side = 256;
    images.emplace_back(side, std::move(image));
  }
  std::stable_sort(images.begin(), images.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> result;
  for (auto& [side, image] : images) result.push_back(std::move(image));
  return result;
}

void LinkwachtApp::_set_window_icon() {
  const std::filesystem::path icon = resource_path({"assets", "linkwacht-ridezivaza.ico"});
#ifdef _WIN32
  // The default icon carries over to every later top-level window.
  tk_.try_call({"wm", "iconbitmap", root_, "-default", icon});
#else
  // X11 takes photos, not .ico files: hand Tk the PNG images inside the icon.
  std::string bytes;
  try {
    bytes = read_file_bytes(icon);
  } catch (const std::exception&) {
    return;
  }
  std::vector<tk::Arg> args = {"wm", "iconphoto", root_, "-default"};
  for (const std::string& png : png_images_in_ico(bytes)) {
    try {
      const std::string name = tk_.call({"image", "create", "photo", "-format", "png", "-data", tk::bytes(png)});
      images_.emplace_back(tk_, name);
      args.emplace_back(name);
    } catch (const tk::TclError&) {
      // A broken entry is skipped; the others still make an icon.
    }
  }
  if (args.size() == 4) return;
  try {
    tk_.call(args);
  } catch (const tk::TclError&) {
  }
#endif
}

std::optional<std::string> LinkwachtApp::_load_logo() {
  const std::filesystem::path logo = resource_path({"assets", "logo-48.png"});
  std::error_code error;
  if (!std::filesystem::is_regular_file(logo, error)) return std::nullopt;
  try {
    const std::string name = tk_.call({"image", "create", "photo", "-file", logo});
    images_.emplace_back(tk_, name);
    return name;
  } catch (const tk::TclError&) {
    return std::nullopt;
  }
}

}  // namespace linkwacht
