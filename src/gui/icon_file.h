// Reading the PNG images out of a Windows .ico file.
#pragma once

#include <string>
#include <vector>

namespace linkwacht {

// The PNG-encoded entries of an .ico file's bytes, largest first; entries in
// the old bitmap form and malformed entries are skipped, bad input gives none.
std::vector<std::string> png_images_in_ico(const std::string& bytes);

}  // namespace linkwacht
