#pragma once

// The selection's token totals: the figure a file's stored token counts give for a model family,
// and the recount of the checked files' total into `selection_tokens` (window thread).

#include <cstdint>
#include <optional>

#include "app/state.hpp"
#include "scan/condensa_scan.hpp"

namespace zarovadav2::app {

// The figure a stored record gives for the family: Claude's own count or the primary one, else
// the fallback; absent when the record has none or holds 0.
std::optional<std::uint32_t> stored_token_figure(const scan::FileTokenCounts& counts,
                                                 records::TokenizerModel model);

// Sets `selection_tokens` to the token total of the checked files for the model family of the
// options draft (or of the options in force). Files without a usable stored count are read and
// counted now, and their counts kept. Each node's usable figure is kept in `token_figures`, so a
// recount after a change of marks costs one pass over the node list; the totals are exactly those
// of looking every checked file up again.
void recount_selection_tokens(AppState& state);

}  // namespace zarovadav2::app
