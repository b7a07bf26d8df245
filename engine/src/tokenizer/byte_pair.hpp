#pragma once

#include <cstddef>
#include <cstdint>

#include "tokenizer/rank_table.hpp"

namespace condensa {

// Pieces up to this length merge with the plain quadratic loop; longer ones with a heap.
inline constexpr std::size_t kShortPieceLimit = 96;

// The number of tokens one pre-tokenised piece becomes: adjacent parts merge, lowest rank first,
// the leftmost of equal ranks first, until no adjacent pair is a token.
std::size_t count_piece_tokens(const RankTable& ranks, const unsigned char* piece, std::size_t len);

// The same count through the heap-ordered merge, whatever the length: O(n log n) time at worst
// and six bytes a byte of the piece plus the heap of its local minima. Throws std::length_error
// for a piece of 4 GiB or more.
std::size_t count_piece_tokens_by_heap(const RankTable& ranks, const unsigned char* piece,
                                       std::size_t len);

}  // namespace condensa
