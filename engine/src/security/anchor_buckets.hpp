#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "condensa/secrets.hpp"

namespace condensa {

// Splits anchors into at most `bucket_count` groups that share one nibble fingerprint of their
// first `fingerprint_length` positions (per position, the union of the low nibbles and the union
// of the high nibbles of the group's bytes). Groups are chosen so that typical source text passes
// few of the fingerprints: every pass is a candidate that has to be verified. Returns the groups,
// each a list of indices into `anchors`; none is empty.
//
// A pure function; safe to call from any thread.
std::vector<std::vector<std::uint16_t>> group_anchors(const std::vector<Anchor>& anchors,
                                                      std::size_t bucket_count,
                                                      std::size_t fingerprint_length);

}  // namespace condensa
