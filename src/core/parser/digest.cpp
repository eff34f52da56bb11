/*
 * Computes SHA-256 digests as 64 lowercase hex digits, either with the x86 SHA instructions or
 * through GLib's GChecksum where the processor or compiler lacks them. The constructor picks the
 * path, and update and hex then follow it by testing glib_, so one object never mixes the two.
 * Bytes go in through any number of update calls, and how they are split does not change the
 * digest. hex comes last and once: on the instruction path it pads into the same block and state,
 * which then no longer stand for the message.
 */
#include "core/parser/digest.h"

#include <glib.h>

#include <algorithm>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define LINKWACHT_SHA_NI 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace linkwacht::detail {

namespace {

#ifdef LINKWACHT_SHA_NI

// Loaded four at a time with _mm_load_si128, which faults on an address that is not 16-byte
// aligned.
alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// blocks may run only if this is true, since it uses all three extensions and an unsupported
// instruction would end the process.
bool has_sha_instructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29)) != 0;
}

// Whole 64-byte blocks into `state`.
__attribute__((target("sha,sse4.1,ssse3"))) void blocks(std::uint32_t* state, const unsigned char* data,
                                                         std::size_t count) {
  // SHA-256 reads its words big-endian, so this mask reverses the bytes within each 32-bit word:
  // 61 62 63 80 in memory becomes 0x61626380.
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  tmp = _mm_shuffle_epi32(tmp, 0xB1);           // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);     // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);  // CDGH
  for (; count > 0; --count, data += 64) {
    const __m128i abef = state0, cdgh = state1;
    __m128i w[4];
    for (int g = 0; g < 16; ++g) {
      if (g < 4) {
        w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), swap);
      } else {
        // w is a ring of the last sixteen message words, and each new group overwrites the oldest.
        // For g = 4, words 16 to 19 come from w[0] and w[1], words 9 to 12 cut out of w[2] and
        // w[3], and finally w[3], and land in w[0].
        const __m128i next = _mm_add_epi32(_mm_sha256msg1_epu32(w[g % 4], w[(g + 1) % 4]),
                                           _mm_alignr_epi8(w[(g + 3) % 4], w[(g + 2) % 4], 4));
        w[g % 4] = _mm_sha256msg2_epu32(next, w[(g + 3) % 4]);
      }
      __m128i msg = _mm_add_epi32(w[g % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
      // One instruction does two rounds with the low two words of msg, so the shuffle brings the
      // upper two down for the second call. The two state halves swap roles each time and are back
      // in place after the pair.
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
    }
    state0 = _mm_add_epi32(state0, abef);
    state1 = _mm_add_epi32(state1, cdgh);
  }
  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // ABEF
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

const bool kSha = has_sha_instructions();

#else

constexpr bool kSha = false;
void blocks(std::uint32_t*, const unsigned char*, std::size_t) {}

#endif

}  // namespace

Sha256::Sha256() {
  if (!kSha) {
    glib_ = g_checksum_new(G_CHECKSUM_SHA256);
    return;
  }
  state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
}

Sha256::~Sha256() {
  if (glib_ != nullptr) g_checksum_free(glib_);
}

void Sha256::update(std::string_view bytes) {
  // An empty part may have no data pointer at all, which memcpy must not get.
  if (bytes.empty()) return;
  if (glib_ != nullptr) {
    // g_checksum_update takes a signed length: very large parts in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    // 2.5 GiB, for example, goes in as pieces of 1, 1 and 0.5 GiB.
    for (std::size_t pos = 0; pos < bytes.size(); pos += kPiece)
      g_checksum_update(glib_, reinterpret_cast<const guchar*>(bytes.data() + pos),
                        static_cast<gssize>(std::min(kPiece, bytes.size() - pos)));
    return;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  length_ += n;
  // Between calls in_block_ stays below 64. With 60 bytes waiting and 10 arriving, 4 complete the
  // block and 6 go on below.
  if (in_block_ > 0) {
    const std::size_t take = std::min(n, 64 - in_block_);
    std::memcpy(block_.data() + in_block_, p, take);
    in_block_ += take, p += take, n -= take;
    if (in_block_ < 64) return;
    blocks(state_.data(), block_.data(), 1);
    in_block_ = 0;
  }
  // Whole blocks are hashed straight from the caller's memory; only the tail is copied.
  blocks(state_.data(), p, n / 64);
  p += n / 64 * 64;
  n %= 64;
  std::memcpy(block_.data(), p, n);
  in_block_ = n;
}

std::string Sha256::hex() {
  if (glib_ != nullptr) return g_checksum_get_string(glib_);
  const std::uint64_t bits = length_ * 8;
  block_[in_block_++] = 0x80;
  // The last 8 bytes of the final block hold the message length in bits. A tail of 55 bytes plus
  // the 0x80 marker just fits before them; one of 56 needs an extra block.
  if (in_block_ > 56) {
    std::fill(block_.begin() + static_cast<std::ptrdiff_t>(in_block_), block_.end(), 0);
    blocks(state_.data(), block_.data(), 1);
    in_block_ = 0;
  }
  std::fill(block_.begin() + static_cast<std::ptrdiff_t>(in_block_), block_.begin() + 56, 0);
  for (int i = 0; i < 8; ++i) block_[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  blocks(state_.data(), block_.data(), 1);
  in_block_ = 0;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(64, '0');
  for (int i = 0; i < 32; ++i) {
    // The most significant byte of each word comes first: i = 5 takes state_[1] shifted right by
    // 16.
    const unsigned byte = (state_[i / 4] >> (24 - 8 * (i % 4))) & 0xFF;
    out[2 * i] = kDigits[byte >> 4];
    out[2 * i + 1] = kDigits[byte & 15];
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha.hex();
}

}  // namespace linkwacht::detail
