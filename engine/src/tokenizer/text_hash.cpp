/*
 * Computes SipHash over two byte ranges as if they were joined, and derives from it the 64-bit
 * hash that token counts are cached under. Input is taken as 8-byte little-endian words, each
 * absorbed into a four-word state; a last word carries the leftover bytes and the length, and
 * extra rounds finish the mix. The ranges are not joined in memory: just the word that straddles
 * them goes through a small buffer.
 */
#include "tokenizer/text_hash.hpp"

#include <cstring>

namespace condensa {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }

  // The same word enters v3 before the rounds and v0 after them; the order is part of SipHash.
  void absorb(std::uint64_t word, int rounds) {
    v3 ^= word;
    for (int i = 0; i < rounds; ++i)
      round();
    v0 ^= word;
  }
};

std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;  // the targets are little-endian
}

// memcpy must not see the null data pointer of an empty view, even for zero bytes.
void copy_bytes(unsigned char* to, const unsigned char* from, std::size_t n) {
  if (n > 0)
    std::memcpy(to, from, n);
}

}  // namespace

std::uint64_t siphash(int compression_rounds, int finalization_rounds, std::uint64_t key0,
                      std::uint64_t key1, std::string_view head, std::string_view tail) {
  SipState s{key0 ^ 0x736f6d6570736575ull, key1 ^ 0x646f72616e646f6dull,
             key0 ^ 0x6c7967656e657261ull, key1 ^ 0x7465646279746573ull};
  const std::uint64_t total = head.size() + tail.size();

  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  std::size_t n = head.size();
  for (; n >= 8; p += 8, n -= 8)
    s.absorb(load_le64(p), compression_rounds);

  // The head's last partial word continues with the tail's first bytes.
  unsigned char pending[8];
  // With a 13-byte head, 5 bytes are left here and the tail supplies up to 3 more to complete the
  // word.
  std::size_t pending_len = n;
  copy_bytes(pending, p, n);
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  std::size_t m = tail.size();
  if (pending_len > 0) {
    const std::size_t take = m < 8 - pending_len ? m : 8 - pending_len;
    copy_bytes(pending + pending_len, t, take);
    pending_len += take;
    t += take;
    m -= take;
    if (pending_len == 8) {
      s.absorb(load_le64(pending), compression_rounds);
      pending_len = 0;
    }
  }
  // A tail too short to complete the straddling word leaves pending_len between 1 and 7. This
  // block must then be skipped, or it would reset pending_len and lose those bytes.
  if (pending_len == 0) {
    for (; m >= 8; t += 8, m -= 8)
      s.absorb(load_le64(t), compression_rounds);
    copy_bytes(pending, t, m);
    pending_len = m;
  }

  // The top byte is the total length modulo 256. At most 7 bytes are pending, so they fill the
  // lower bytes without touching it.
  std::uint64_t last = (total & 0xff) << 56;
  for (std::size_t i = 0; i < pending_len; ++i)
    last |= std::uint64_t{pending[i]} << (8 * i);
  s.absorb(last, compression_rounds);
  s.v2 ^= 0xff;
  for (int i = 0; i < finalization_rounds; ++i)
    s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// The tail appends one 0xff byte, which valid UTF-8 does not contain, so the length mixed in is
// text.size() + 1.
std::uint64_t text_hash(std::string_view text) {
  static constexpr char kTerminator[1] = {static_cast<char>(0xff)};
  return siphash(1, 3, 0, 0, text, std::string_view(kTerminator, 1));
}

}  // namespace condensa
