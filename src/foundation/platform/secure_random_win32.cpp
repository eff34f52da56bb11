#include "foundation/platform/secure_random.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <string>

#include "foundation/errors.h"

namespace linkwacht {

void secure_random_bytes(unsigned char* out, std::size_t size) {
  while (size > 0) {
    const ULONG chunk = size > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(size);
    const NTSTATUS status =
        BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status))
      throw Error(ErrorKind::os_error, "Zufallszahlen des Betriebssystems sind nicht verfügbar (NTSTATUS " +
                                 std::to_string(static_cast<unsigned long>(status)) + ")");
    out += chunk;
    size -= chunk;
  }
}

}  // namespace linkwacht
