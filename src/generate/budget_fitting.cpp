/*
 * Renders the block once when no budget is set; with one, tries the compression levels in turn,
 * counts each rendering and renders the chosen level again for the result. The trials carry
 * neither the summary nor the consumed input, so the budget measures the block alone and the texts
 * stay readable until the last rendering. When no level fits, the smallest rendering is cut to the
 * budget before the summary is added.
 */
#include "generate/budget_fitting.hpp"

#include <array>
#include <optional>
#include <system_error>

#include "condensa/tokens.hpp"
#include "generate/compat_format.hpp"
#include "generate/context_summary.hpp"
#include "generate/entry_tokens.hpp"

namespace zarovadav2::generate {
namespace {

struct Candidate {
  records::CompressionLevel level;
  uint32_t tokens;
};

constexpr std::array<records::CompressionLevel, 7> kAllLevels = {
    records::CompressionLevel::None,     records::CompressionLevel::Minimal,
    records::CompressionLevel::Balanced, records::CompressionLevel::Aggressive,
    records::CompressionLevel::Extreme,  records::CompressionLevel::Focused,
    records::CompressionLevel::Semantic};

condensa::Tokenizer exact_cached_tokenizer() {
  condensa::Tokenizer tokenizer;
  tokenizer.exact = true;
  tokenizer.use_cache = true;
  return tokenizer;
}

}  // namespace

uint32_t count_generated_tokens(std::string_view text, records::TokenizerModel model,
                                TokenCacheUse cache_use) {
  condensa::Tokenizer tokenizer = exact_cached_tokenizer();
  tokenizer.use_cache = cache_use == TokenCacheUse::Use;
  return condensa::count_tokens_split(tokenizer, text, records::token_model(model));
}

std::future<uint32_t> count_generated_tokens_in_background(std::string_view text,
                                                           records::TokenizerModel model,
                                                           TokenCacheUse cache_use) {
  // Captures by value and is copied into `std::async`, so it can be handed over again after a
  // failed thread start.
  auto count = [text, model, cache_use] { return count_generated_tokens(text, model, cache_use); };
  try {
    return std::async(std::launch::async, count);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, count);
  }
}

support::Result<std::string> fit_token_budget(const ContextRequest& request,
                                              const CompatInput& input,
                                              const records::ReportOptions& options,
                                              const std::vector<support::TextArena>* consumed,
                                              std::optional<BlockTokens>* block_tokens) {
  BlockCounting counting{options.model};
  // The trials count through `counting` in any case; this pointer stays null when the caller wants
  // no counts, which spares the last rendering that work.
  BlockCounting* const counted = block_tokens ? &counting : nullptr;
  // Cleared first, so that a failed or truncated result leaves no counts of another text behind.
  if (block_tokens)
    block_tokens->reset();
  if (!options.max_tokens) {
    // The block's caller counts it beside its write.
    counting.defer_entries = true;
    auto text = format_compat(input, options.security_check, options.format, options.compression,
                              consumed, context_summary(request, options), counted);
    if (block_tokens && text.ok())
      *block_tokens = counting.tokens;
    return text;
  }
  const uint32_t budget = *options.max_tokens;
  std::optional<Candidate> fit;
  std::optional<Candidate> over;
  for (records::CompressionLevel level : kAllLevels) {
    // `consumed` must be null here: a rendering may give the input's pages back, and later levels
    // still read them.
    auto text =
        format_compat(input, options.security_check, options.format, level, nullptr, {}, &counting);
    if (!text.ok())
      return std::move(text).error();
    const uint32_t tokens = count_block_tokens(*text, 0, counting.tokens, options.model);
    if (tokens <= budget && level == records::CompressionLevel::None) {
      // Every file fits whole. A level with more tokens would only cut files: Semantic cuts each
      // small file in half and adds a note, which makes a folder of small files larger.
      fit = Candidate{level, tokens};
      break;
    }
    if (tokens <= budget) {
      // The largest count within the budget keeps the most text: with a budget of 1000 and counts
      // of 1400, 900 and 700, 900 wins. A tie keeps the earlier level.
      if (!fit || tokens > fit->tokens)
        fit = Candidate{level, tokens};
    } else if (!over || tokens < over->tokens) {
      over = Candidate{level, tokens};
    }
  }
  // Every completed pass sets `fit` or `over`, so `over` holds a value whenever `fit` is empty.
  const Candidate chosen = fit ? *fit : *over;
  if (fit) {
    // The trials needed their counts at once; from here on, entries without a count are left to
    // the caller.
    counting.defer_entries = true;
    auto text = format_compat(input, options.security_check, options.format, chosen.level, consumed,
                              context_summary(request, options), counted);
    if (block_tokens && text.ok())
      *block_tokens = counting.tokens;
    return text;
  }
  // Rendered without the summary, so the cut below takes tokens from the block only, and without
  // counting, since counts of the uncut text would not match.
  auto text = format_compat(input, options.security_check, options.format, chosen.level, consumed);
  if (!text.ok())
    return std::move(text).error();
  // Nothing fits: the smallest block cut to the budget, a copy the summary goes in front of.
  std::string block(condensa::truncate_to_tokens(exact_cached_tokenizer(), *text,
                                                 records::token_model(options.model), budget));
  return add_context_summary(request, options, std::move(block));
}

}  // namespace zarovadav2::generate
