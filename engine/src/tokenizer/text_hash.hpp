#pragma once

#include <cstdint>
#include <string_view>

namespace condensa {

// SipHash with `compression_rounds` and `finalization_rounds`, keyed by (key0, key1), over the
// concatenation of `head` and `tail`.
std::uint64_t siphash(int compression_rounds, int finalization_rounds, std::uint64_t key0,
                      std::uint64_t key1, std::string_view head, std::string_view tail = {});

// The cache key of a text: SipHash-1-3 with zero keys over the text's bytes and one 0xFF byte.
std::uint64_t text_hash(std::string_view text);

}  // namespace condensa
