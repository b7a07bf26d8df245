#pragma once

#include <cstdint>
#include <string_view>

#include "condensa/tokens.hpp"

namespace condensa {

// What an exact count falls back to when its encoder fails: 0 for the empty text, otherwise the
// estimate with the encoding's own figure and no punctuation term.
std::uint32_t fallback_estimate(std::string_view text, TokenModel model);

}  // namespace condensa
