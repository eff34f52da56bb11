#include "foundation/platform/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <string>

#include "foundation/errors.h"
#include "foundation/file_io.h"

namespace linkwacht {

void secure_random_bytes(unsigned char* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    // getrandom may return fewer bytes than asked or be interrupted by a signal.
    const ssize_t got = ::getrandom(out + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error(ErrorKind::os_error, "Zufallszahlen des Betriebssystems sind nicht verfügbar (" +
                                 os_error_text(errno) + ")");
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace linkwacht
