// Built with -ffp-contract=off: the estimate must round after every single-precision operation,
// so a fused multiply-add would change some counts.
#include "tokenizer/text_stats.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "tokenizer/model_profile.hpp"

namespace condensa {
namespace {

enum ByteKind : std::uint8_t { kNone, kWhitespace, kNewline, kPunctuation };

// Bytes not set here stay kNone, among them '\r', '?', '\\', '_' and everything from 0x80 up. A
// line feed has a kind of its own, so it is not also counted as white space.
constexpr std::array<std::uint8_t, 256> make_byte_kinds() {
  std::array<std::uint8_t, 256> kinds{};
  kinds['\t'] = kWhitespace;
  kinds[' '] = kWhitespace;
  kinds['\n'] = kNewline;
  for (int c = 0x21; c <= 0x2F; ++c)
    kinds[c] = kPunctuation;
  for (int c = 0x3A; c <= 0x3E; ++c)
    kinds[c] = kPunctuation;
  for (int c : {0x40, 0x5B, 0x5D, 0x5E, 0x60})
    kinds[c] = kPunctuation;
  for (int c = 0x7B; c <= 0x7E; ++c)
    kinds[c] = kPunctuation;
  return kinds;
}

constexpr std::array<std::uint8_t, 256> kByteKinds = make_byte_kinds();

std::uint32_t saturate_u32(std::uint64_t value) {
  return value > std::numeric_limits<std::uint32_t>::max()
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(value);
}

std::uint32_t round_up_to_count(float value) {
  float rounded = std::ceil(value);
  // Written as a negation so that NaN also becomes 1. Ten spaces at 4.0 characters per token give
  // 2.5 - 3, which is below zero and is lifted to 1 as well.
  if (!(rounded >= 1.0f))
    rounded = 1.0f;
  // 4294967040 is the largest float below 2^32.
  if (rounded > 4294967040.0f)
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

// For 100 bytes with 10 blanks and 4 line feeds at 4.0 this is 25 - 3 + 2 = 24. Each step rounds
// to single precision, so regrouping the terms can change a count.
float base_estimate(const TextStats& stats, float chars_per_token) {
  const float a = static_cast<float>(stats.len) / chars_per_token;
  const float b = a - static_cast<float>(stats.whitespace) * 0.3f;
  return static_cast<float>(stats.newlines) * 0.5f + b;
}

}  // namespace

// One pass with a table lookup per byte; the tally for kNone is dropped.
TextStats text_stats(std::string_view text) {
  std::uint64_t counts[4] = {0, 0, 0, 0};
  for (unsigned char byte : text)
    ++counts[kByteKinds[byte]];
  TextStats stats;
  stats.len = text.size();
  stats.whitespace = saturate_u32(counts[kWhitespace]);
  stats.newlines = saturate_u32(counts[kNewline]);
  stats.punctuation = saturate_u32(counts[kPunctuation]);
  return stats;
}

// Gives at least 1, even for an empty text; count_tokens answers 0 for that case before it gets
// here.
std::uint32_t estimate_tokens(const TextStats& stats, TokenModel model) {
  const ModelProfile profile = model_profile(model);
  float c = base_estimate(stats, profile.chars_per_token);
  if (profile.punctuation_term)
    c = static_cast<float>(stats.punctuation) * 0.3f + c;
  return round_up_to_count(c);
}

std::uint32_t fallback_estimate(std::string_view text, TokenModel model) {
  if (text.empty())
    return 0;
  // Repeats the figures model_profile gives the two exact encodings: 4.0 up to model 15, 3.7 for
  // 16 and 17. A change there has to be made here too.
  const float chars_per_token = static_cast<int>(model) <= 15 ? 4.0f : 3.7f;
  return round_up_to_count(base_estimate(text_stats(text), chars_per_token));
}

}  // namespace condensa
