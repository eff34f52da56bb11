#include "foundation/platform/fonts.h"

namespace linkwacht::platform {

// The system's fontconfig configuration and its DejaVu Sans.
bool use_font_folder(const std::filesystem::path&, const std::filesystem::path&) { return false; }

std::optional<FontSetup> font_setup() { return std::nullopt; }

}  // namespace linkwacht::platform
