#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "tokenizer/byte_pair.hpp"
#include "tokenizer/rank_table.hpp"

namespace condensa {

namespace piece_key_detail {

// The bits of a piece of each length up to 16 in its first and its second little-endian word.
struct KeyMask {
  std::uint64_t a;
  std::uint64_t b;
};

constexpr std::uint64_t low_bytes(std::size_t n) {
  return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

constexpr auto kMasks = [] {
  std::array<KeyMask, 17> masks{};
  for (std::size_t len = 0; len <= 16; ++len)
    masks[len] = {low_bytes(len), len > 8 ? low_bytes(len - 8) : 0};
  return masks;
}();

}  // namespace piece_key_detail

// Token counts of pieces seen before, one table per thread and encoder (no locks; not shared).
// Source text repeats its pieces over and over: keywords, names and indentation (short pieces),
// whole identifiers that cl100k does not cut at case changes (up to kLongestMidPiece bytes), and
// runs of one byte (alignment, comment rulers). Each table holds the piece's bytes, so an answer is
// always the count of exactly that piece; `count_piece` makes the count on a miss.
class PieceCountCache {
 public:
  static constexpr std::size_t kLongestShortPiece = 16;
  static constexpr std::size_t kLongestMidPiece = 56;
  static_assert(kLongestShortPiece + 1 == piece_key_detail::kMasks.size());

  // Pieces of 2 to kLongestShortPiece bytes; `text_end` ends the bytes that may be read.
  template <typename Count>
  std::uint32_t count_short(const unsigned char* piece, std::size_t len,
                            const unsigned char* text_end, Count count_piece) {
    std::uint64_t a, b;
    if (text_end - piece >= 16) {
      // Two whole words, cut to the piece: no branch on its length.
      a = load64(piece) & piece_key_detail::kMasks[len].a;
      b = load64(piece + 8) & piece_key_detail::kMasks[len].b;
    } else {
      a = len <= 8 ? RankTable::load_short(piece, len) : load64(piece);
      b = len <= 8 ? 0 : RankTable::load_short(piece + 8, len - 8);
    }
    const std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull) ^ len) * 0xbf58476d1ce4e5b9ull;
    ShortEntry& entry = short_entries_[(h >> 40) & (kShortEntries - 1)];
    if (entry.len == len && entry.a == a && entry.b == b)
      return entry.count;
    const auto tokens = static_cast<std::uint32_t>(count_piece());
    entry = {a, b, static_cast<std::uint32_t>(len), tokens};
    return tokens;
  }

  // Pieces of kLongestShortPiece + 1 to kLongestMidPiece bytes, one cache line each.
  template <typename Count>
  std::uint32_t count_mid(const unsigned char* piece, std::size_t len, Count count_piece) {
    MidEntry& entry = mid_entries_[(RankTable::hash_long(piece, len) >> 40) & (kMidEntries - 1)];
    if (entry.len == len && std::memcmp(entry.bytes, piece, len) == 0)
      return entry.count;
    const auto tokens = static_cast<std::uint32_t>(count_piece());
    entry.len = static_cast<std::uint32_t>(len);
    entry.count = tokens;
    std::memcpy(entry.bytes, piece, len);
    return tokens;
  }

  // The merges of the pieces that miss (and of every longer piece) look pairs up here first.
  MergeMemo& merges() { return merges_; }

  // A run of one byte costs many merges, and its count depends only on the byte and the length.
  template <typename Count>
  std::uint32_t count_run(unsigned char byte, std::size_t len, Count count_piece) {
    const std::uint64_t key = (std::uint64_t{len} << 8) | byte;
    if (auto found = runs_.find(key); found != runs_.end())
      return found->second;
    const auto tokens = static_cast<std::uint32_t>(count_piece());
    if (runs_.size() >= kMostRuns)
      runs_.clear();
    runs_.emplace(key, tokens);
    return tokens;
  }

 private:
  static constexpr std::size_t kShortEntries = 16384;
  static constexpr std::size_t kMidEntries = 4096;
  static constexpr std::size_t kMostRuns = 4096;

  // An empty entry has length 0, which no looked-up piece has.
  struct ShortEntry {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint32_t len = 0;
    std::uint32_t count = 0;
  };
  struct alignas(64) MidEntry {
    std::uint32_t len = 0;
    std::uint32_t count = 0;
    unsigned char bytes[kLongestMidPiece];
  };

  static std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }

  ShortEntry short_entries_[kShortEntries];
  MidEntry mid_entries_[kMidEntries];
  MergeMemo merges_;
  std::unordered_map<std::uint64_t, std::uint32_t> runs_;
};

}  // namespace condensa
