#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tokenizer/rank_table.hpp"

namespace condensa {

// tiktoken's merge as written: the lowest-ranked adjacent pair, leftmost first, one merge a pass.
// The reference the faster merges and the piece cuts are held to.
inline std::size_t plain_merge_count(const RankTable& ranks, const std::string& piece) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
  std::vector<std::size_t> starts(piece.size() + 1);
  for (std::size_t i = 0; i <= piece.size(); ++i)
    starts[i] = i;
  for (;;) {
    std::uint32_t best = kNoRank;
    std::size_t best_at = 0;
    for (std::size_t i = 0; i + 2 < starts.size(); ++i) {
      const std::uint32_t rank = ranks.rank_of(bytes + starts[i], starts[i + 2] - starts[i]);
      if (rank < best) {
        best = rank;
        best_at = i;
      }
    }
    if (best == kNoRank)
      return starts.size() - 1;
    starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(best_at) + 1);
  }
}

}  // namespace condensa
