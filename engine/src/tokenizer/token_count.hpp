/*
 * Declares the token counts beneath the general entry point: one bypasses the cache, the other
 * takes its cache, hash and time from the caller.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "condensa/tokens.hpp"
#include "tokenizer/encoder.hpp"
#include "tokenizer/text_stats.hpp"
#include "tokenizer/token_cache.hpp"

namespace condensa {

std::uint32_t count_tokens_uncached(bool exact, std::string_view text, TokenModel model);

// A null `cache` counts without storing.
std::uint32_t count_tokens_cached_for_encoder(TokenCache* cache, std::uint64_t text_hash,
                                              std::uint32_t now, std::string_view text,
                                              TokenModel model, const TokenEncoder& encoder);

}  // namespace condensa
