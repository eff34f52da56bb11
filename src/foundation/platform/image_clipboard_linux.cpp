#include "foundation/platform/image_clipboard.h"

#include "foundation/errors.h"

namespace linkwacht::platform {

bool has_system_image_clipboard() { return false; }

void put_clipboard_dib(std::string_view) {
  throw Error(ErrorKind::os_error, "Diese Oberfläche bietet keine Bild-Zwischenablage des Systems.");
}

}  // namespace linkwacht::platform
