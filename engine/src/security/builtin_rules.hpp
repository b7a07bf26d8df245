#pragma once

#include <cstddef>
#include <vector>

#include "condensa/secrets.hpp"

namespace condensa {

inline constexpr std::size_t kBuiltinRuleCount = 21;

// The anchors of the built-in rules: bit i of a hit stands for rule i. Every match of rule i
// contains one of rule i's anchors, so a line without a hit for a rule cannot match it.
const LiteralPrefilter& builtin_rule_prefilter();
// The anchors that prefilter is built from.
std::vector<Anchor> builtin_rule_anchors();

// `RE_EXAMPLE_WORD`: the word example, in any case, standing alone or joined to other text by
// anything but ASCII letters, digits and dots.
const LazyPattern& example_word_pattern();

}  // namespace condensa
