#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tokenizer/token_model.hpp"

namespace condensa {

// The longest prefix the binary search finds within `budget` tokens, cut back to end just after
// its last line feed or space when it has one. The whole text when it already fits.
std::string_view truncate_to_tokens(Tokenizer tokenizer, std::string_view text, TokenModel model,
                                    std::uint32_t budget);

// Where to cut a text that must not exceed `limit` bytes: a line feed in the second half of the
// limit, else a space there, else the character boundary at or below the limit. The caller keeps
// the bytes before the returned index.
std::size_t find_cut_point(std::string_view text, std::size_t limit);

}  // namespace condensa
