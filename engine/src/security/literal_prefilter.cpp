#include "condensa/secrets.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "condensa/text.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CONDENSA_HAVE_X86 1
#endif

namespace condensa {
namespace {

unsigned char ascii_upper(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 32) : byte;
}

ByteSet all_bytes() {
  ByteSet set;
  set.words.fill(~std::uint64_t{0});
  return set;
}

// Anchors whose first bytes look alike share a bucket, which keeps each bucket's fingerprint
// narrow.
std::string sort_key(const Anchor& anchor) {
  std::string key;
  for (const ByteSet& position : anchor.positions) {
    unsigned char first = 0;
    for (int byte = 0; byte < 256; ++byte) {
      if (position.contains(static_cast<unsigned char>(byte))) {
        first = static_cast<unsigned char>(ascii_lower(static_cast<char>(byte)));
        break;
      }
    }
    key.push_back(static_cast<char>(first));
  }
  return key;
}

// The bytes a set holds, up to three (enough to tell one byte and a letter pair from the rest).
std::size_t first_members(const ByteSet& set, unsigned char (&members)[3]) {
  std::size_t count = 0;
  for (int byte = 0; byte < 256 && count < 3; ++byte) {
    if (set.contains(static_cast<unsigned char>(byte)))
      members[count++] = static_cast<unsigned char>(byte);
  }
  return count;
}

bool is_ascii_letter(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

std::uint32_t word_of(const unsigned char (&bytes)[4]) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

Anchor literal_anchor(std::string_view text, bool ascii_case_insensitive,
                      std::uint32_t pattern_bits) {
  Anchor anchor;
  anchor.pattern_bits = pattern_bits;
  for (const char c : text) {
    ByteSet set;
    const auto byte = static_cast<unsigned char>(c);
    set.add(byte);
    if (ascii_case_insensitive) {
      set.add(static_cast<unsigned char>(ascii_lower(c)));
      set.add(ascii_upper(byte));
    }
    anchor.positions.push_back(set);
  }
  return anchor;
}

void append_byte_class(Anchor& anchor, std::string_view members) {
  ByteSet set;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto first = static_cast<unsigned char>(members[i]);
    if (i + 2 < members.size() && members[i + 1] == '-') {
      const auto last = static_cast<unsigned char>(members[i + 2]);
      for (unsigned byte = first; byte <= last; ++byte)
        set.add(static_cast<unsigned char>(byte));
      i += 2;
    } else {
      set.add(first);
    }
  }
  anchor.positions.push_back(set);
}

LiteralPrefilter::LiteralPrefilter(std::vector<Anchor> anchors) : anchors_(std::move(anchors)) {
  for (const Anchor& anchor : anchors_) {
    unsigned char value[4] = {};
    unsigned char mask[4] = {};
    for (std::size_t j = 0; j < kFingerprintLength && j < anchor.positions.size(); ++j) {
      unsigned char members[3];
      const std::size_t count = first_members(anchor.positions[j], members);
      if (count == 1) {
        value[j] = members[0];
        mask[j] = 0xFF;
      } else if (count == 2 && is_ascii_letter(members[0]) && (members[0] ^ members[1]) == 0x20) {
        value[j] = static_cast<unsigned char>(members[0] & 0xDF);
        mask[j] = 0xDF;
      }
    }
    quick_checks_.push_back({word_of(value), word_of(mask)});
  }
  std::vector<std::uint16_t> order(anchors_.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = static_cast<std::uint16_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) {
    return sort_key(anchors_[a]) < sort_key(anchors_[b]);
  });
  std::array<std::vector<std::uint16_t>, kBucketCount> bucket_anchors;
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    const std::size_t bucket = rank * kBucketCount / std::max<std::size_t>(order.size(), 1);
    const Anchor& anchor = anchors_[order[rank]];
    bucket_anchors[bucket].push_back(order[rank]);
    const auto bit = static_cast<std::uint8_t>(1u << bucket);
    for (std::size_t j = 0; j < kFingerprintLength; ++j) {
      const ByteSet set = j < anchor.positions.size() ? anchor.positions[j] : all_bytes();
      for (int byte = 0; byte < 256; ++byte) {
        if (!set.contains(static_cast<unsigned char>(byte)))
          continue;
        low_nibble_[j][byte & 15] |= bit;
        high_nibble_[j][byte >> 4] |= bit;
      }
    }
  }
  for (std::size_t bucket = 0; bucket < kBucketCount; ++bucket) {
    for (int byte = 0; byte < 256; ++byte) {
      first_byte_start_[bucket][byte] = static_cast<std::uint32_t>(by_first_byte_.size());
      for (const std::uint16_t index : bucket_anchors[bucket]) {
        const Anchor& anchor = anchors_[index];
        if (anchor.positions.empty() ||
            anchor.positions.front().contains(static_cast<unsigned char>(byte)))
          by_first_byte_.push_back(index);
      }
    }
    first_byte_start_[bucket][256] = static_cast<std::uint32_t>(by_first_byte_.size());
  }
}

std::uint32_t LiteralPrefilter::verify(std::string_view text, std::size_t offset,
                                       std::uint8_t buckets) const {
  std::uint32_t bits = 0;
  const auto first = static_cast<unsigned char>(text[offset]);
  while (buckets != 0) {
    const int bucket = __builtin_ctz(buckets);
    buckets &= static_cast<std::uint8_t>(buckets - 1);
    const std::uint32_t end = first_byte_start_[bucket][first + 1];
    for (std::uint32_t at = first_byte_start_[bucket][first]; at < end; ++at) {
      const std::uint16_t index = by_first_byte_[at];
      const Anchor& anchor = anchors_[index];
      if (offset + anchor.positions.size() > text.size())
        continue;
      if (offset + kFingerprintLength <= text.size()) {
        std::uint32_t word;
        std::memcpy(&word, text.data() + offset, sizeof word);
        if ((word & quick_checks_[index].mask) != quick_checks_[index].value)
          continue;
      }
      bool matches = true;
      for (std::size_t j = 0; j < anchor.positions.size() && matches; ++j)
        matches = anchor.positions[j].contains(static_cast<unsigned char>(text[offset + j]));
      if (matches)
        bits |= anchor.pattern_bits;
    }
  }
  return bits;
}

std::uint8_t LiteralPrefilter::fingerprint(std::string_view text, std::size_t offset) const {
  std::uint8_t buckets = 0xFF;
  for (std::size_t j = 0; j < kFingerprintLength && buckets != 0; ++j) {
    // Past the end only anchors shorter than the fingerprint can still match; `verify` checks.
    if (offset + j >= text.size())
      break;
    const auto byte = static_cast<unsigned char>(text[offset + j]);
    buckets =
        static_cast<std::uint8_t>(buckets & low_nibble_[j][byte & 15] & high_nibble_[j][byte >> 4]);
  }
  return buckets;
}

void LiteralPrefilter::scan_scalar(std::string_view text, std::size_t begin, std::size_t end,
                                   std::vector<AnchorHit>& hits) const {
  for (std::size_t offset = begin; offset < end; ++offset) {
    const std::uint8_t buckets = fingerprint(text, offset);
    if (buckets == 0)
      continue;
    if (const std::uint32_t bits = verify(text, offset, buckets))
      hits.push_back({offset, bits});
  }
}

#if CONDENSA_HAVE_X86
__attribute__((target("avx2"))) std::size_t LiteralPrefilter::scan_wide(
    std::string_view text, std::vector<AnchorHit>& hits) const {
  constexpr std::size_t kWidth = 32;
  if (text.size() < kWidth + kFingerprintLength)
    return 0;
  const __m256i nibble_mask = _mm256_set1_epi8(0x0F);
  __m256i low_tables[kFingerprintLength];
  __m256i high_tables[kFingerprintLength];
  for (std::size_t j = 0; j < kFingerprintLength; ++j) {
    low_tables[j] = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(low_nibble_[j].data())));
    high_tables[j] = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(high_nibble_[j].data())));
  }
  const char* data = text.data();
  const std::size_t last_start = text.size() - kWidth - kFingerprintLength;
  alignas(32) std::uint8_t buckets[kWidth];
  std::size_t offset = 0;
  for (; offset <= last_start; offset += kWidth) {
    __m256i candidates = _mm256_set1_epi8(static_cast<char>(0xFF));
    for (std::size_t j = 0; j < kFingerprintLength; ++j) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + offset + j));
      const __m256i low = _mm256_and_si256(bytes, nibble_mask);
      const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble_mask);
      candidates = _mm256_and_si256(candidates, _mm256_shuffle_epi8(low_tables[j], low));
      candidates = _mm256_and_si256(candidates, _mm256_shuffle_epi8(high_tables[j], high));
    }
    const auto empty = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(candidates, _mm256_setzero_si256())));
    std::uint32_t positions = ~empty;
    if (positions == 0)
      continue;
    _mm256_store_si256(reinterpret_cast<__m256i*>(buckets), candidates);
    while (positions != 0) {
      const int k = __builtin_ctz(positions);
      positions &= positions - 1;
      if (const std::uint32_t bits = verify(text, offset + k, buckets[k]))
        hits.push_back({offset + k, bits});
    }
  }
  return offset;
}
#else
std::size_t LiteralPrefilter::scan_wide(std::string_view, std::vector<AnchorHit>&) const {
  return 0;
}
#endif

std::vector<AnchorHit> LiteralPrefilter::find_all(std::string_view text) const {
  std::vector<AnchorHit> hits;
  std::size_t scanned = 0;
#if CONDENSA_HAVE_X86
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2)
    scanned = scan_wide(text, hits);
#endif
  scan_scalar(text, scanned, text.size(), hits);
  return hits;
}

}  // namespace condensa
