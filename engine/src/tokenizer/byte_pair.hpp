#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "tokenizer/rank_table.hpp"

namespace condensa {

// Pieces up to this length merge with their state on the stack, through a heap of every pair;
// longer ones in memory of their own, one word a byte (one byte a byte for a run of one byte),
// through a heap of the pairs that are local minima. Both take O(n log n) time.
inline constexpr std::size_t kShortPieceLimit = 128;

// The ranks of merged pairs looked up before, keyed by the two parts' tokens; one per thread and
// encoder (no locks). Every part of a merge is a token, so the pair's rank depends on the two
// tokens alone; this small table answers the pairs that text repeats (the characters and words of
// Chinese, Japanese and Korean text, the syllables of long words) without a probe of the large
// rank table, whose misses are most of a merge's time. Each slot holds its whole key, so an
// answer is always that pair's rank.
class MergeMemo {
 public:
  // Token ranks take 18 bits of a key; the encodings have 199,998 and 100,256 ranks.
  static constexpr std::size_t kMostRanks = (std::size_t{1} << 18) - 1;

  MergeMemo() { std::fill(std::begin(slots_), std::end(slots_), kEmpty); }

  template <typename LookUp>
  std::uint32_t rank(std::uint32_t left, std::uint32_t right, LookUp look_up) {
    const std::uint64_t key = (std::uint64_t{left} << 18) | right;
    std::uint64_t& slot = slots_[((key * 0x9E3779B97F4A7C15ull) >> 40) & (kSlots - 1)];
    if ((slot >> 20) == key)
      return (slot & kNoValue) == kNoValue ? kNoRank : static_cast<std::uint32_t>(slot & kNoValue);
    const std::uint32_t found = look_up();
    slot = (key << 20) | (found == kNoRank ? kNoValue : found);
    return found;
  }

 private:
  static constexpr std::size_t kSlots = 16384;
  static constexpr std::uint64_t kNoValue = 0xFFFFF;
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};  // its key names no rank
  std::uint64_t slots_[kSlots];
};

// The number of tokens one pre-tokenised piece becomes: adjacent parts merge, lowest rank first,
// the leftmost of equal ranks first, until no adjacent pair is a token. `memo`, when given, must
// only ever see this rank table, which must have at most MergeMemo::kMostRanks ranks.
std::size_t count_piece_tokens(const RankTable& ranks, const unsigned char* piece, std::size_t len,
                               MergeMemo* memo = nullptr);

// Pieces from this length merge a rank at a time (count_piece_tokens_in_rounds).
inline constexpr std::size_t kRoundMergeFrom = 16384;

// The same count through the heap-ordered merge, whatever the length: O(n log n) time at worst
// and six bytes a byte of the piece plus the heap of its local minima. Throws std::length_error
// for a piece of 4 GiB or more.
std::size_t count_piece_tokens_by_heap(const RankTable& ranks, const unsigned char* piece,
                                       std::size_t len);

// The same count, merging every pair of the least rank left to right before the next rank: a
// piece of few distinct pairs merges in long sweeps. Falls back to the heap-ordered merge when a
// merge makes a pair ranked below the one being merged. `memo` as for count_piece_tokens.
std::size_t count_piece_tokens_in_rounds(const RankTable& ranks, const unsigned char* piece,
                                         std::size_t len, MergeMemo* memo = nullptr);

// The count of a run of `len` copies of `byte`, as count_piece_tokens_by_heap gives it, in one
// byte of memory a byte of the run (a run of tens of megabytes is one piece). Throws
// std::length_error for a run of 4 GiB or more.
std::size_t count_run_tokens(const RankTable& ranks, unsigned char byte, std::size_t len);

// Whether the piece, of at least one byte, is one byte repeated.
inline bool is_one_byte_run(const unsigned char* piece, std::size_t len) {
  return piece[0] == piece[len - 1] && std::memcmp(piece, piece + 1, len - 1) == 0;
}

}  // namespace condensa
