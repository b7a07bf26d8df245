/*
 * Fills or adopts the bit sets that tell where a long piece may be cut. One constructor derives
 * them from the rank table's tokens, the other points at sets already made.
 */
#include "tokenizer/token_cut_filter.hpp"

#include <stdexcept>

namespace condensa {

TokenCutFilter::TokenCutFilter(const RankTable& ranks)
    : ranks_(ranks),
      built_(std::in_place, kBytes),
      starts_(static_cast<std::uint64_t*>(built_->data())) {
  auto* starts = static_cast<std::uint64_t*>(built_->data());
  std::uint64_t* ends = starts + kThreeBytesWords;
  std::uint64_t* inside = ends + kThreeBytesWords;
  for (std::uint32_t rank = 0; rank < ranks.size(); ++rank) {
    const std::string_view token = ranks.token(rank);
    const auto* bytes = reinterpret_cast<const unsigned char*>(token.data());
    // Two-byte tokens need no bit: may_cut_before looks pairs up in the rank table.
    if (token.size() < 3)
      continue;
    add(starts, kThreeBytesBits, three_bytes(bytes));
    add(ends, kThreeBytesBits, three_bytes(bytes + token.size() - 3));
    // A six-byte token adds the strings at offsets 0, 1 and 2; a three-byte token adds none.
    for (std::size_t i = 0; i + 4 <= token.size(); ++i)
      add(inside, kFourBytesBits, four_bytes(bytes + i));
  }
}

TokenCutFilter::TokenCutFilter(const RankTable& ranks, std::string_view prebuilt)
    : ranks_(ranks), starts_(reinterpret_cast<const std::uint64_t*>(prebuilt.data())) {
  if (prebuilt.size() != kBytes || reinterpret_cast<std::uintptr_t>(prebuilt.data()) % 8 != 0)
    throw std::invalid_argument("prebuilt cut filter of the wrong size or alignment");
}

}  // namespace condensa
