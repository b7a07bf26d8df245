#pragma once

#include <cstdint>
#include <string_view>

#include "condensa/tokens.hpp"

namespace condensa {

// SipHash with `compression_rounds` and `finalization_rounds`, keyed by (key0, key1), over the
// concatenation of `head` and `tail`.
std::uint64_t siphash(int compression_rounds, int finalization_rounds, std::uint64_t key0,
                      std::uint64_t key1, std::string_view head, std::string_view tail = {});

}  // namespace condensa
