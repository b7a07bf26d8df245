#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "condensa/tokens.hpp"

namespace condensa {

// Whether `text` may be cut before `pos` without moving a piece boundary of either encoding: the
// byte before is a line feed and the byte at `pos` is printable ASCII other than a space or "/".
// No piece runs on from a line feed into such a byte; "/" is left out because o200k's symbol
// piece takes line feeds and slashes after it ("*/\n//" is one piece).
bool is_count_cut_point(std::string_view text, std::size_t pos);

// `text` in order, in parts of at least `min_part_bytes` (the last may be shorter), each cut at a
// count cut point. A text without cut points is one part.
std::vector<std::string_view> split_for_counting(std::string_view text, std::size_t min_part_bytes);

// The exact count of `text` as the sum of its parts' counts, the parts counted on up to
// `threads` threads. Equal to encoder.count(text); rethrows what the encoder throws.
std::uint64_t count_exact_in_parts(const TokenEncoder& encoder, std::string_view text,
                                   std::size_t min_part_bytes, unsigned threads);

}  // namespace condensa
