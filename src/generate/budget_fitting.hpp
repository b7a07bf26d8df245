#pragma once

// Fitting the rendered block into a token budget by trying the compression levels, and the exact
// token count of a generated text, also on a thread of its own.

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generate/context_request.hpp"
#include "generate/entry_tokens.hpp"
#include "records/report_options.hpp"
#include "support/error.hpp"

namespace zarovadav2::generate {

// Renders the loaded files into the finished block: at the configured level without a budget;
// with one, uncompressed when that fits, else at the level whose rendering fits best (truncated
// when none fits). Adds the Context Summary, which stays outside the budget. `consumed`: as for
// `format_compat`, given to the last rendering only.
// `tokens`, when given, is set to what the layout learnt of the block's count (none when it has
// to be counted whole).
support::Result<std::string> fit_token_budget(
    const ContextRequest& request, const CompatInput& input, const records::ReportOptions& options,
    const std::vector<support::TextArena>* consumed = nullptr,
    std::optional<BlockTokens>* tokens = nullptr);

// Whether a count goes through the process-wide token cache. A process that counts its one block
// once (a pack run) passes it by: hashing a large block for the cache costs a good part of a core
// beside the count, for a lookup that cannot hit.
enum class TokenCacheUse : uint8_t { Use, PassBy };

// Exact token count of a generated text for the options' model family.
uint32_t count_generated_tokens(std::string_view text, records::TokenizerModel model,
                                TokenCacheUse cache_use = TokenCacheUse::Use);

// The same count on a thread of its own, for a caller with other work on the text meanwhile (a
// thread that cannot start leaves the count to get()). `text` must stay alive until get().
std::future<uint32_t> count_generated_tokens_in_background(
    std::string_view text, records::TokenizerModel model,
    TokenCacheUse cache_use = TokenCacheUse::Use);

}  // namespace zarovadav2::generate
