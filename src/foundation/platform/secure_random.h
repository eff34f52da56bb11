// Bytes from the operating system's cryptographically secure random source.
#pragma once

#include <cstddef>

namespace linkwacht {

// Fills `size` bytes at `out`. Throws Error(ErrorKind::os_error, German message) when the
// source cannot deliver; never falls back to a weaker generator.
void secure_random_bytes(unsigned char* out, std::size_t size);

}  // namespace linkwacht
