#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "condensa/tokens.hpp"

namespace condensa {

// The exact count of `text` as the sum of its parts' counts, the parts counted on up to
// `threads` threads. Equal to encoder.count(text); rethrows what the encoder throws.
std::uint64_t count_exact_in_parts(const TokenEncoder& encoder, std::string_view text,
                                   std::size_t min_part_bytes, unsigned threads);

}  // namespace condensa
