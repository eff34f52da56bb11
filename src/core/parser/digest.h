// SHA-256 of the bytes the parser reads, fed as it reads them: the checksum
// a report prints belongs to exactly the content that was evaluated. With
// the processor's SHA instructions where it has them (a large log is hashed
// in one stream beside its parse, which must not wait for it), else GLib's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

typedef struct _GChecksum GChecksum;

namespace linkwacht::detail {

class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  void update(std::string_view bytes);
  // Lower-case hex; the checksum takes no more bytes after this.
  std::string hex();

 private:
  GChecksum* glib_ = nullptr;  // without the processor's instructions
  std::array<std::uint32_t, 8> state_{};
  std::array<unsigned char, 64> block_{};
  std::size_t in_block_ = 0;
  std::uint64_t length_ = 0;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace linkwacht::detail
