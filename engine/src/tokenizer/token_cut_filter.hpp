#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "tokenizer/mapped_memory.hpp"
#include "tokenizer/rank_table.hpp"

namespace condensa {

// Where a long piece may be cut into pieces that merge on their own. A merge always makes a
// token, so a cut with no token of the encoding across it in the piece's bytes is never merged
// over: each side then goes through exactly the merges it would go through alone (the lowest
// rank, leftmost first, is the same on either side), and the piece's count is the sum of theirs.
// A token across the cut between bytes p - 1 and p either is the two bytes around it, starts at
// p - 1 and begins with the three bytes from there, ends at p + 1 and ends with the three bytes
// before, or holds the four bytes from p - 2. The filter keeps which byte strings start, end or
// sit inside some token in bit sets indexed by a hash: a hash shared with another string only
// refuses a cut, never allows a wrong one. A piece of random letters has a cut every 13 to 23
// bytes; text of common letters in a cycle may have none.
class TokenCutFilter {
 public:
  // The bit sets' size, in bytes.
  static constexpr std::size_t kBytes = (2 * (std::size_t{1} << 20) + (std::size_t{1} << 23)) / 8;

  // Builds the bit sets from the ranks' tokens (about 18 million instructions for o200k).
  explicit TokenCutFilter(const RankTable& ranks);
  // Reads bit sets that `bits` made for the same ranks (at build time); `prebuilt` must be
  // kBytes long, 8-byte aligned and outlive the filter.
  TokenCutFilter(const RankTable& ranks, std::string_view prebuilt);

  // The bit sets, for a build step to store.
  std::string_view bits() const { return {reinterpret_cast<const char*>(starts_), kBytes}; }

  // Whether the piece may be cut before byte `p`, 2 <= p <= len - 2.
  bool may_cut_before(const unsigned char* piece, std::size_t p) const {
    if (ranks_.rank_of_pair(piece[p - 1], piece[p]) != kNoRank)
      return false;
    return !has(starts_, kThreeBytesBits, three_bytes(piece + p - 1)) &&
           !has(ends_, kThreeBytesBits, three_bytes(piece + p - 2)) &&
           !has(inside_, kFourBytesBits, four_bytes(piece + p - 2));
  }

 private:
  static constexpr unsigned kThreeBytesBits = 20;
  static constexpr unsigned kFourBytesBits = 23;

  static std::uint32_t three_bytes(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
  }
  static std::uint32_t four_bytes(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static std::uint32_t slot(std::uint32_t key, unsigned bits) {
    return static_cast<std::uint32_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ull) >> (64 - bits));
  }
  static bool has(const std::uint64_t* set, unsigned bits, std::uint32_t key) {
    const std::uint32_t at = slot(key, bits);
    return (set[at >> 6] >> (at & 63)) & 1;
  }
  static void add(std::uint64_t* set, unsigned bits, std::uint32_t key) {
    const std::uint32_t at = slot(key, bits);
    set[at >> 6] |= std::uint64_t{1} << (at & 63);
  }

  static constexpr std::size_t kThreeBytesWords = (std::size_t{1} << kThreeBytesBits) / 64;
  static constexpr std::size_t kFourBytesWords = (std::size_t{1} << kFourBytesBits) / 64;

  static_assert(kBytes == (2 * kThreeBytesWords + kFourBytesWords) * sizeof(std::uint64_t));

  const RankTable& ranks_;
  std::optional<MappedMemory> built_;  // when the filter built its bit sets itself
  // The first three bytes and the last three of each token of three or more, and every four
  // bytes in a row of any token.
  const std::uint64_t* starts_;
  const std::uint64_t* ends_ = starts_ + kThreeBytesWords;
  const std::uint64_t* inside_ = ends_ + kThreeBytesWords;
};

}  // namespace condensa
