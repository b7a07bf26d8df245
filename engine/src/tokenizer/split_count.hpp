#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "condensa/tokens.hpp"

namespace condensa {

// `text` in order, in parts of at least `min_part_bytes` (the last may be shorter), each cut at a
// count cut point. A text without cut points is one part.
std::vector<std::string_view> split_for_counting(std::string_view text, std::size_t min_part_bytes);

// The exact count of `text` as the sum of its parts' counts, the parts counted on up to
// `threads` threads. Equal to encoder.count(text); rethrows what the encoder throws.
std::uint64_t count_exact_in_parts(const TokenEncoder& encoder, std::string_view text,
                                   std::size_t min_part_bytes, unsigned threads);

}  // namespace condensa
