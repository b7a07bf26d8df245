/*
 * Turns a text into a token count, either exactly with an encoder or by an estimate from byte
 * statistics. count_tokens is the general path: it answers empty text at once, then goes through
 * the cache or straight to the uncached count. count_all_models computes the hash, time stamp and
 * statistics once and reuses them for its several counts. A failing encoder does not reach the
 * callers, because the exact path falls back to an estimate.
 */
#include "tokenizer/token_count.hpp"

#include <limits>

#include "tokenizer/model_profile.hpp"
#include "tokenizer/text_hash.hpp"

namespace condensa {
namespace {

std::uint32_t saturate_u32(std::uint64_t value) {
  return value > std::numeric_limits<std::uint32_t>::max()
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(value);
}

// Callers must rule out ExactEncoding::None first; it would select the o200k encoder here.
const TokenEncoder& encoder_for(ExactEncoding encoding) {
  if (encoding == ExactEncoding::Cl100kBase)
    return force_cl100k_encoder();
  return force_o200k_encoder();
}

// The cache's miss path: count with no lock held, trim, then store.
template <typename Count>
std::uint32_t lookup_or_count(TokenCache& cache, const TokenCacheKey& key, std::uint32_t now,
                              Count count) {
  if (auto hit = cache.lookup(key, now))
    return *hit;
  // Two threads that miss the same key may both count it; the later insert replaces the earlier
  // one.
  const std::uint32_t tokens = count();
  cache.evict();
  cache.insert(key, {tokens, now});
  return tokens;
}

}  // namespace

const Tokenizer& shared_tokenizer() {
  static const Tokenizer tokenizer{true, true};
  return tokenizer;
}

// The estimate returned after an exception is cached by lookup_or_count like an exact count.
std::uint32_t count_exact_guarded(const TokenEncoder& encoder, std::string_view text,
                                  TokenModel model) {
  try {
    return saturate_u32(encoder.count(text));
  } catch (...) {
    return fallback_estimate(text, model);
  }
}

std::uint32_t count_tokens_uncached(bool exact, std::string_view text, TokenModel model) {
  const ModelProfile profile = model_profile(model);
  if (exact && profile.encoding != ExactEncoding::None)
    return count_exact_guarded(encoder_for(profile.encoding), text, model);
  return estimate_tokens(text_stats(text), model);
}

std::uint32_t count_tokens(Tokenizer tokenizer, std::string_view text, TokenModel model) {
  if (text.empty())
    return 0;
  if (!tokenizer.use_cache)
    return count_tokens_uncached(tokenizer.exact, text, model);
  const TokenCacheKey key{text_hash(text), model};
  return lookup_or_count(force_token_cache(), key, token_cache_now(),
                         [&] { return count_tokens_uncached(tokenizer.exact, text, model); });
}

// `text_hash` must be the hash of `text`, and `encoder` the one belonging to `model`: the key
// holds just hash and model, so a mismatch would be served to later lookups. A null cache means
// counting directly.
std::uint32_t count_tokens_cached_for_encoder(TokenCache* cache, std::uint64_t text_hash,
                                              std::uint32_t now, std::string_view text,
                                              TokenModel model, const TokenEncoder& encoder) {
  auto count = [&] { return count_exact_guarded(encoder, text, model); };
  if (cache == nullptr)
    return count();
  return lookup_or_count(*cache, {text_hash, model}, now, count);
}

AllModelCounts count_all_models(std::string_view text) {
  AllModelCounts counts;
  if (text.empty())
    return counts;
  const Tokenizer& tokenizer = shared_tokenizer();
  const std::uint64_t hash = text_hash(text);
  TokenCache* cache = tokenizer.use_cache ? &force_token_cache() : nullptr;
  const std::uint32_t now = token_cache_now();
  const TextStats stats = text_stats(text);
  if (tokenizer.exact) {
    // Both encoders share one text hash; the different model values keep their cache entries
    // apart.
    counts.o200k =
        count_tokens_cached_for_encoder(cache, hash, now, text, kModelGpt4o, force_o200k_encoder());
    counts.cl100k = count_tokens_cached_for_encoder(cache, hash, now, text, kModelCl100k,
                                                    force_cl100k_encoder());
  } else {
    counts.o200k = estimate_tokens(stats, kModelGpt4o);
  }
  // This model has no exact encoding, so its count is an estimate in either mode.
  counts.claude = estimate_tokens(stats, kModelClaude);
  return counts;
}

}  // namespace condensa
