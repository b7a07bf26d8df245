#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "condensa/tokens.hpp"

namespace condensa {

// Where to cut a text that must not exceed `limit` bytes: a line feed in the second half of the
// limit, else a space there, else the character boundary at or below the limit. The caller keeps
// the bytes before the returned index.
std::size_t find_cut_point(std::string_view text, std::size_t limit);

}  // namespace condensa
