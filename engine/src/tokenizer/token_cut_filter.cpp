#include "tokenizer/token_cut_filter.hpp"

namespace condensa {

TokenCutFilter::TokenCutFilter(const RankTable& ranks) : ranks_(ranks) {
  for (std::uint32_t rank = 0; rank < ranks.size(); ++rank) {
    const std::string_view token = ranks.token(rank);
    const auto* bytes = reinterpret_cast<const unsigned char*>(token.data());
    if (token.size() < 3)
      continue;
    add(starts_, kThreeBytesBits, three_bytes(bytes));
    add(ends_, kThreeBytesBits, three_bytes(bytes + token.size() - 3));
    for (std::size_t i = 0; i + 4 <= token.size(); ++i)
      add(inside_, kFourBytesBits, four_bytes(bytes + i));
  }
}

}  // namespace condensa
