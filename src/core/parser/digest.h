// SHA-256 of the bytes the parser reads, fed as it reads them: the checksum
// a report prints belongs to exactly the content that was evaluated.
#pragma once

#include <glib.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace linkwacht::detail {

class Sha256 {
 public:
  Sha256() : checksum_(g_checksum_new(G_CHECKSUM_SHA256)) {}
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256() { g_checksum_free(checksum_); }

  void update(std::string_view bytes) {
    // g_checksum_update takes a signed length: very large parts in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t pos = 0; pos < bytes.size(); pos += kPiece) {
      const std::size_t n = std::min(kPiece, bytes.size() - pos);
      g_checksum_update(checksum_, reinterpret_cast<const guchar*>(bytes.data() + pos),
                        static_cast<gssize>(n));
    }
  }
  // Lower-case hex; the checksum takes no more bytes after this.
  std::string hex() { return g_checksum_get_string(checksum_); }

 private:
  GChecksum* checksum_;
};

inline std::string sha256_hex(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha.hex();
}

}  // namespace linkwacht::detail
