#pragma once

// The stored token figure of every tree node for one model family, kept by
// `recount_selection_tokens` so that a recount after a change of marks adds a number per checked
// file instead of looking each path up in `file_token_counts`. Window thread only.

#include <cstdint>
#include <vector>

#include "records/enumerations.hpp"
#include "tree/path_map.hpp"
#include "tree/tree_node.hpp"

namespace zarovadav2::app {

struct TokenFigureCache {
  // By node index: the non-zero figure the node's stored record gives, or 0 when the record has
  // to be looked up (none yet, no usable count, or a stored 0, which is counted again each time).
  std::vector<std::uint32_t> figures;
  // What the figures were read from. Nodes keep their paths until the next scan empties the list
  // (and the token map with it), so the node storage and the map's revision name the figures.
  records::TokenizerModel model{};
  tree::MapRevision counts_revision;
  const tree::TreeNode* nodes = nullptr;
};

}  // namespace zarovadav2::app
