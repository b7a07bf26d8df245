#pragma once

#include <cstdint>
#include <string_view>

#include "tokenizer/encoder.hpp"
#include "tokenizer/text_stats.hpp"
#include "tokenizer/token_cache.hpp"
#include "tokenizer/token_model.hpp"

namespace condensa {

struct AllModelCounts {
  std::uint32_t o200k = 0;   // model 14
  std::uint32_t cl100k = 0;  // model 16
  std::uint32_t claude = 0;  // the estimate of model 18
};

// The count of `text` for `model`; never fails, saturates at 4294967295, 0 for the empty text.
std::uint32_t count_tokens(Tokenizer tokenizer, std::string_view text, TokenModel model);

// The three per-file counts of the selection totals, made with the shared tokenizer.
AllModelCounts count_all_models(std::string_view text);

// The process-wide tokenizer with exact counting and the cache on.
const Tokenizer& shared_tokenizer();

std::uint32_t count_tokens_uncached(bool exact, std::string_view text, TokenModel model);

// The exact count with one encoder; any failure inside the encoder gives the fallback estimate.
std::uint32_t count_exact_guarded(const TokenEncoder& encoder, std::string_view text,
                                  TokenModel model);

std::uint32_t count_tokens_cached_for_encoder(TokenCache* cache, std::uint64_t text_hash,
                                              std::uint32_t now, std::string_view text,
                                              TokenModel model, const TokenEncoder& encoder);

}  // namespace condensa
