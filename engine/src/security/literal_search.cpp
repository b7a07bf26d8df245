/*
 * Finds where a text holds any of a set of literals. `add` merges equal literals, `build` marks a
 * hash of each one's first bytes in a bit table, and `find_all` tests the hash at each offset, in
 * wide steps first and singly at the end. An offset that passes goes to `verify`, which compares
 * the candidate literals in full. Each loop must compute the same key and slot as `build`, or
 * literals would be missed.
 */
#include "security/literal_search.hpp"

#include <algorithm>
#include <cstring>

#include "condensa/text.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CONDENSA_HAVE_X86 1
#endif

namespace condensa {
namespace {

// Byte i lands where a `memcpy` from text puts it, so masks built this way fit loaded words
// whatever the byte order.
std::uint32_t bytes_word(const unsigned char (&bytes)[4]) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

void LiteralSearch::add(const RequiredLiterals& literals, std::size_t rule) {
  for (const std::string& text : literals.alternatives) {
    // The prefix keeps a case-insensitive "abc" ("iabc") apart from an exact one ("cabc"), since
    // they accept different texts.
    const std::string key = (literals.case_insensitive ? "i" : "c") + text;
    const auto [found, added] = by_text_.emplace(key, literals_.size());
    if (added)
      literals_.push_back({text, literals.case_insensitive, {}});
    std::vector<std::size_t>& rules = literals_[found->second].rules;
    // Comparing with the last rule alone drops repeats within one rule; the list is ascending only
    // if callers add rules in ascending order.
    if (rules.empty() || rules.back() != rule)
      rules.push_back(rule);
  }
}

void LiteralSearch::build() {
  // The shortest literal sets the key length for all: with texts of 3 and 9 bytes, keys take 3
  // bytes and the mask's fourth byte stays zero.
  key_length_ = 4;
  for (const Literal& literal : literals_)
    key_length_ = std::min(key_length_, literal.text.size());
  unsigned char mask[4] = {0, 0, 0, 0};
  unsigned char fold[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < key_length_; ++i) {
    mask[i] = 0xFF;
    // Setting bit 0x20 maps each upper-case ASCII letter onto its lower-case form (and some other
    // bytes onto each other): texts equal but for letter case get one key.
    fold[i] = 0x20;
  }
  key_mask_ = bytes_word(mask);
  fold_ = bytes_word(fold);
  for (std::uint32_t i = 0; i < literals_.size(); ++i) {
    const std::uint32_t key = key_at(literals_[i].text, 0);
    const std::size_t s = slot(key);
    table_[s / 64] |= std::uint64_t{1} << (s % 64);
    by_key_[key].push_back(i);
  }
}

std::uint32_t LiteralSearch::key_at(std::string_view text, std::size_t offset) const {
  std::uint32_t word = 0;
  if (offset + sizeof word <= text.size()) {
    std::memcpy(&word, text.data() + offset, sizeof word);
  } else {
    // Missing bytes read as zero. While `key_length_` bytes remain, the mask drops this padding;
    // `offset` must not exceed the text size, or the subtraction wraps.
    unsigned char bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, text.data() + offset, std::min(sizeof bytes, text.size() - offset));
    word = bytes_word(bytes);
  }
  return (word | fold_) & key_mask_;
}

bool LiteralSearch::holds(const Literal& literal, std::string_view text, std::size_t offset) const {
  if (offset + literal.text.size() > text.size())
    return false;
  if (!literal.case_insensitive)
    return std::memcmp(text.data() + offset, literal.text.data(), literal.text.size()) == 0;
  // Only the text is lowered, so a case-insensitive literal must already be in lower case.
  for (std::size_t i = 0; i < literal.text.size(); ++i) {
    if (ascii_lower(text[offset + i]) != literal.text[i])
      return false;
  }
  return true;
}

void LiteralSearch::verify(std::string_view text, std::size_t offset,
                           std::vector<Hit>& hits) const {
  // Different keys can share a slot, and folding also merges bytes such as '[' and '{', so a set
  // bit alone proves nothing.
  const auto found = by_key_.find(key_at(text, offset));
  if (found == by_key_.end())
    return;
  for (const std::uint32_t index : found->second) {
    if (holds(literals_[index], text, offset))
      hits.push_back({offset, index});
  }
}

#if CONDENSA_HAVE_X86
// Four loads one byte apart give the words of 32 positions (position k + 4j in word j of load k);
// their hashes are looked up in the bit table with gathers.
__attribute__((target("avx2,bmi2"))) std::size_t LiteralSearch::find_wide(
    std::string_view text, std::vector<Hit>& hits) const {
  constexpr std::size_t kWidth = 32;
  const __m256i fold = _mm256_set1_epi32(static_cast<int>(fold_));
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(key_mask_));
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(0x9E3779B1u));
  const __m256i low_five = _mm256_set1_epi32(31);
  const __m256i one = _mm256_set1_epi32(1);
  const int* table = reinterpret_cast<const int*>(table_.data());
  const char* data = text.data();
  std::size_t offset = 0;
  // The last load reads bytes up to offset + 3 + 32.
  for (; offset + kWidth + 3 <= text.size(); offset += kWidth) {
    std::uint32_t noted = 0;
    for (int k = 0; k < 4; ++k) {
      const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + offset + k));
      const __m256i keys = _mm256_and_si256(_mm256_or_si256(words, fold), mask);
      const __m256i slots =
          _mm256_srli_epi32(_mm256_mullo_epi32(keys, multiplier), 32 - kTableBits);
      // The 64-bit table is read as 32-bit words, which fits little-endian x86: slot 40 is bit 40
      // of the first 64-bit word and bit 8 of 32-bit word 1.
      const __m256i table_words = _mm256_i32gather_epi32(table, _mm256_srli_epi32(slots, 5), 4);
      const __m256i bits =
          _mm256_and_si256(_mm256_srlv_epi32(table_words, _mm256_and_si256(slots, low_five)), one);
      const auto lanes = static_cast<std::uint32_t>(
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(bits, 31))));
      // Lane j becomes bit 4j + k: for k = 2, lane 3 sets bit 14, the position 14 bytes after
      // `offset`.
      noted |= _pdep_u32(lanes, 0x11111111u << k);
    }
    while (noted != 0) {
      verify(text, offset + static_cast<std::size_t>(__builtin_ctz(noted)), hits);
      noted &= noted - 1;
    }
  }
  return offset;
}
#else
std::size_t LiteralSearch::find_wide(std::string_view, std::vector<Hit>&) const {
  return 0;
}
#endif

std::vector<LiteralSearch::Hit> LiteralSearch::find_all(std::string_view text) const {
  std::vector<Hit> hits;
  if (literals_.empty() || text.size() < key_length_)
    return hits;
  const std::size_t last = text.size() - key_length_;
  // Whole words can be read up to here; the last few positions go through `key_at`.
  const std::size_t wide_end = text.size() >= 4 ? text.size() - 3 : 0;
  const char* data = text.data();
  std::size_t run = 0;
#if CONDENSA_HAVE_X86
  static const bool has_wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  if (has_wide)
    run = find_wide(text, hits);
#endif
  // The positions of a run of 64 whose hash is in the table are gathered as bits without a branch
  // (each test independent of the one before), then checked; most runs have none.
  for (; run + 64 <= wide_end; run += 64) {
    std::uint64_t noted = 0;
    for (std::size_t j = 0; j < 64; ++j) {
      std::uint32_t word = 0;
      std::memcpy(&word, data + run + j, sizeof word);
      const std::size_t s = slot((word | fold_) & key_mask_);
      noted |= ((table_[s / 64] >> (s % 64)) & 1) << j;
    }
    // Taking the lowest bit first keeps the hits in offset order.
    while (noted != 0) {
      verify(text, run + static_cast<std::size_t>(__builtin_ctzll(noted)), hits);
      noted &= noted - 1;
    }
  }
  // For 100 bytes and 4-byte keys the vector loop stops at 96, leaving one offset; without it, a
  // block of 64 runs and offsets 64 to 96 remain.
  for (std::size_t offset = run; offset <= last; ++offset) {
    const std::size_t s = slot(key_at(text, offset));
    if ((table_[s / 64] >> (s % 64)) & 1)
      verify(text, offset, hits);
  }
  return hits;
}

std::vector<std::size_t> find_ascii_case_letters(std::string_view text) {
  std::vector<std::size_t> offsets;
  // Each letter has its own pass, so the offsets need sorting afterwards.
  for (const std::string_view letter : {kLongS, kKelvinSign}) {
    for (std::size_t at = text.find(letter); at != std::string_view::npos;
         at = text.find(letter, at + letter.size()))
      offsets.push_back(at);
  }
  std::sort(offsets.begin(), offsets.end());
  return offsets;
}

std::string replace_ascii_case_letters(std::string_view text) {
  std::string replaced;
  replaced.reserve(text.size());
  // Two or three bytes become one, so offsets in the result do not fit the original text.
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, kLongS.size()) == kLongS) {
      replaced.push_back('s');
      i += kLongS.size();
    } else if (text.substr(i, kKelvinSign.size()) == kKelvinSign) {
      replaced.push_back('k');
      i += kKelvinSign.size();
    } else {
      replaced.push_back(text[i++]);
    }
  }
  return replaced;
}

}  // namespace condensa
