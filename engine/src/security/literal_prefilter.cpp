#include "condensa/secrets.hpp"

#include <algorithm>
#include <cstring>

#include "condensa/text.hpp"
#include "security/anchor_buckets.hpp"
#include "security/literal_prefilter_paths.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CONDENSA_HAVE_X86 1
#endif

namespace condensa {
namespace {

constexpr std::size_t kQuickCheckLength = 8;

unsigned char ascii_upper(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 32) : byte;
}

bool same_positions(const Anchor& a, const Anchor& b) {
  if (a.positions.size() != b.positions.size())
    return false;
  for (std::size_t j = 0; j < a.positions.size(); ++j) {
    if (a.positions[j].words != b.positions[j].words)
      return false;
  }
  return true;
}

// One anchor per list of byte sets, with the bits of all that have it: the buckets and the checks
// then hold each once.
std::vector<Anchor> distinct_anchors(std::vector<Anchor> anchors) {
  std::vector<Anchor> distinct;
  for (Anchor& anchor : anchors) {
    const auto same = std::find_if(distinct.begin(), distinct.end(), [&](const Anchor& seen) {
      return same_positions(seen, anchor);
    });
    if (same != distinct.end())
      same->pattern_bits |= anchor.pattern_bits;
    else
      distinct.push_back(std::move(anchor));
  }
  return distinct;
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

std::uint64_t word_of(const unsigned char (&bytes)[kQuickCheckLength]) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

bool matches_at(const Anchor& anchor, std::string_view text, std::size_t offset) {
  for (std::size_t j = 0; j < anchor.positions.size(); ++j) {
    if (!anchor.positions[j].contains(static_cast<unsigned char>(text[offset + j])))
      return false;
  }
  return true;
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

LiteralPrefilter::LiteralPrefilter(std::vector<Anchor> anchors)
    : anchors_(distinct_anchors(std::move(anchors))) {
  for (const Anchor& anchor : anchors_) {
    unsigned char value[kQuickCheckLength] = {};
    unsigned char mask[kQuickCheckLength] = {};
    bool decides = anchor.positions.size() <= kQuickCheckLength;
    for (std::size_t j = 0; j < kQuickCheckLength && j < anchor.positions.size(); ++j) {
      unsigned char members[3];
      const std::size_t count = first_members(anchor.positions[j], members);
      if (count == 1) {
        value[j] = members[0];
        mask[j] = 0xFF;
      } else if (count == 2 && is_ascii_letter(members[0]) && (members[0] ^ members[1]) == 0x20) {
        value[j] = static_cast<unsigned char>(members[0] & 0xDF);
        mask[j] = 0xDF;
      } else {
        decides = false;
      }
    }
    quick_checks_.push_back({word_of(value), word_of(mask), anchor.pattern_bits,
                             static_cast<std::uint32_t>(anchor.positions.size()), decides});
  }
  const std::vector<std::vector<std::uint16_t>> groups =
      group_anchors(anchors_, kBucketCount, kFingerprintLength);
  for (std::size_t bucket = 0; bucket < groups.size(); ++bucket) {
    const auto bit = static_cast<std::uint8_t>(1u << bucket);
    for (const std::uint16_t index : groups[bucket]) {
      const Anchor& anchor = anchors_[index];
      for (std::size_t j = 0; j < kFingerprintLength; ++j) {
        for (int byte = 0; byte < 256; ++byte) {
          if (j < anchor.positions.size() &&
              !anchor.positions[j].contains(static_cast<unsigned char>(byte)))
            continue;
          byte_buckets_[j][byte] |= bit;
          low_nibble_[j][byte & 15] |= bit;
          high_nibble_[j][byte >> 4] |= bit;
        }
      }
    }
  }
  for (std::size_t bucket = 0; bucket < kBucketCount; ++bucket) {
    for (int byte = 0; byte < 256; ++byte) {
      first_byte_start_[bucket][byte] = static_cast<std::uint32_t>(by_first_byte_.size());
      if (bucket >= groups.size())
        continue;
      for (const std::uint16_t index : groups[bucket]) {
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
  // Bytes past the end read as zero; an anchor only reaches them when it is too long, and the
  // length is checked first.
  const std::size_t left = text.size() - offset;
  std::uint64_t word = 0;
  if (left >= sizeof word)
    std::memcpy(&word, text.data() + offset, sizeof word);
  else
    std::memcpy(&word, text.data() + offset, left);
  const auto first = static_cast<unsigned char>(text[offset]);
  std::uint32_t bits = 0;
  while (buckets != 0) {
    const int bucket = __builtin_ctz(buckets);
    buckets &= static_cast<std::uint8_t>(buckets - 1);
    const std::uint32_t end = first_byte_start_[bucket][first + 1];
    for (std::uint32_t at = first_byte_start_[bucket][first]; at < end; ++at) {
      const std::uint16_t index = by_first_byte_[at];
      const QuickCheck& check = quick_checks_[index];
      if (check.length > left || (word & check.mask) != check.value)
        continue;
      if (check.decides || matches_at(anchors_[index], text, offset))
        bits |= check.pattern_bits;
    }
  }
  return bits;
}

void LiteralPrefilter::verify_candidates(std::string_view text, std::size_t offset,
                                         std::uint64_t positions, const std::uint8_t* buckets,
                                         std::vector<AnchorHit>& hits) const {
  while (positions != 0) {
    const int k = __builtin_ctzll(positions);
    positions &= positions - 1;
    if (const std::uint32_t bits = verify(text, offset + k, buckets[k]))
      hits.push_back({offset + k, bits});
  }
}

std::uint8_t LiteralPrefilter::fingerprint(std::string_view text, std::size_t offset) const {
  std::uint8_t buckets = 0xFF;
  for (std::size_t j = 0; j < kFingerprintLength && buckets != 0; ++j) {
    // Past the end only anchors shorter than the fingerprint can still match; `verify` checks.
    if (offset + j >= text.size())
      break;
    const auto byte = static_cast<unsigned char>(text[offset + j]);
    buckets &= byte_buckets_[j][byte];
  }
  return buckets;
}

void LiteralPrefilter::scan_scalar(std::string_view text, std::size_t begin,
                                   std::vector<AnchorHit>& hits) const {
  for (std::size_t offset = begin; offset < text.size(); ++offset) {
    const std::uint8_t buckets = fingerprint(text, offset);
    if (buckets == 0)
      continue;
    if (const std::uint32_t bits = verify(text, offset, buckets))
      hits.push_back({offset, bits});
  }
}

#if CONDENSA_HAVE_X86
__attribute__((target("avx2"))) std::size_t LiteralPrefilter::scan_avx2(
    std::string_view text, std::size_t begin, std::vector<AnchorHit>& hits) const {
  constexpr std::size_t kWidth = 32;
  if (text.size() < begin + kWidth + kFingerprintLength)
    return begin;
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
  std::size_t offset = begin;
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
    verify_candidates(text, offset, positions, buckets, hits);
  }
  return offset;
}

// Looks the bytes up with `vpermi2b` in two 64-byte halves of the ASCII part of the exact
// table; a byte at or past 0x80 gets every bucket that takes any such byte there.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t LiteralPrefilter::scan_avx512(
    std::string_view text, std::size_t begin, std::vector<AnchorHit>& hits) const {
  constexpr std::size_t kWidth = 64;
  if (text.size() < begin + kWidth + kFingerprintLength)
    return begin;
  __m512i lower_tables[kFingerprintLength];
  __m512i upper_tables[kFingerprintLength];
  __m512i beyond_ascii[kFingerprintLength];
  for (std::size_t j = 0; j < kFingerprintLength; ++j) {
    lower_tables[j] = _mm512_load_si512(byte_buckets_[j].data());
    upper_tables[j] = _mm512_load_si512(byte_buckets_[j].data() + 64);
    std::uint8_t any = 0;
    for (std::size_t byte = 128; byte < 256; ++byte)
      any |= byte_buckets_[j][byte];
    beyond_ascii[j] = _mm512_set1_epi8(static_cast<char>(any));
  }
  const char* data = text.data();
  const std::size_t last_start = text.size() - kWidth - kFingerprintLength;
  alignas(64) std::uint8_t buckets[kWidth];
  std::size_t offset = begin;
  for (; offset <= last_start; offset += kWidth) {
    __m512i candidates = _mm512_set1_epi8(static_cast<char>(0xFF));
    for (std::size_t j = 0; j < kFingerprintLength; ++j) {
      const __m512i bytes = _mm512_loadu_si512(data + offset + j);
      __m512i found = _mm512_permutex2var_epi8(lower_tables[j], bytes, upper_tables[j]);
      found = _mm512_mask_mov_epi8(found, _mm512_movepi8_mask(bytes), beyond_ascii[j]);
      candidates = _mm512_and_si512(candidates, found);
    }
    std::uint64_t positions = _cvtmask64_u64(_mm512_test_epi8_mask(candidates, candidates));
    if (positions == 0)
      continue;
    _mm512_store_si512(buckets, candidates);
    verify_candidates(text, offset, positions, buckets, hits);
  }
  return offset;
}
#else
std::size_t LiteralPrefilter::scan_avx2(std::string_view, std::size_t begin,
                                        std::vector<AnchorHit>&) const {
  return begin;
}

std::size_t LiteralPrefilter::scan_avx512(std::string_view, std::size_t begin,
                                          std::vector<AnchorHit>&) const {
  return begin;
}
#endif

std::vector<AnchorHit> LiteralPrefilter::find_all(std::string_view text, ScanPath path) const {
  std::vector<AnchorHit> hits;
  std::size_t scanned = 0;
  if (path == ScanPath::Avx512)
    scanned = scan_avx512(text, scanned, hits);
  if (path == ScanPath::Avx512 || path == ScanPath::Avx2)
    scanned = scan_avx2(text, scanned, hits);
  scan_scalar(text, scanned, hits);
  return hits;
}

std::vector<AnchorHit> LiteralPrefilter::find_all(std::string_view text) const {
  static const ScanPath widest = scan_path_available(ScanPath::Avx512) ? ScanPath::Avx512
                                 : scan_path_available(ScanPath::Avx2) ? ScanPath::Avx2
                                                                       : ScanPath::Scalar;
  return find_all(text, widest);
}

bool scan_path_available(ScanPath path) {
#if CONDENSA_HAVE_X86
  switch (path) {
    case ScanPath::Scalar:
      return true;
    case ScanPath::Avx2:
      return __builtin_cpu_supports("avx2");
    case ScanPath::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi");
  }
  return false;
#else
  return path == ScanPath::Scalar;
#endif
}

std::vector<AnchorHit> find_all_on_path(const LiteralPrefilter& prefilter, std::string_view text,
                                        ScanPath path) {
  return prefilter.find_all(text, path);
}

}  // namespace condensa
