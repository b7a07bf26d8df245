#pragma once

#include <cstdint>
#include <string_view>

#include "tokenizer/token_model.hpp"

namespace condensa {

// Byte statistics of one text, made in one pass; bytes, not characters, are counted.
struct TextStats {
  std::uint64_t len = 0;
  std::uint32_t whitespace = 0;   // tab and space only
  std::uint32_t newlines = 0;     // line feeds
  std::uint32_t punctuation = 0;  // ASCII punctuation except '?', '\\' and '_'
};

TextStats text_stats(std::string_view text);

// The fast estimate; at least 1 for any text, the empty one included.
std::uint32_t estimate_tokens(const TextStats& stats, TokenModel model);

// What an exact count falls back to when its encoder fails: 0 for the empty text, otherwise the
// estimate with the encoding's own figure and no punctuation term.
std::uint32_t fallback_estimate(std::string_view text, TokenModel model);

}  // namespace condensa
