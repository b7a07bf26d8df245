#pragma once

#include <cstddef>
#include <string_view>

namespace condensa {

inline constexpr std::size_t kO200kBaseRankCount = 199998;
inline constexpr std::size_t kCl100kBaseRankCount = 100256;

// The `.tiktoken` rank files linked into the library.
std::string_view embedded_o200k_base_ranks();
std::string_view embedded_cl100k_base_ranks();

// Their cut filters' bit sets (TokenCutFilter::bits), built with them.
std::string_view embedded_o200k_base_cuts();
std::string_view embedded_cl100k_base_cuts();

}  // namespace condensa
