#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "security/literal_prefilter.hpp"

namespace condensa {

// One line of a text: split at each line feed, without a carriage return right before it; a last
// line without a line feed counts when it is not empty. Lines are numbered from 1.
struct TextLine {
  std::string_view text;
  std::size_t offset = 0;  // of the line's first byte in the whole text
  std::uint32_t number = 0;
  std::uint32_t pattern_bits = 0;  // the bits of every anchor hit inside the line
};

// Visits lines in order, each with the bits of the anchor hits inside it (`hits` sorted by
// offset). With `every_line` false only lines holding a hit are visited; the numbering still
// counts every line.
void for_each_line(std::string_view text, const std::vector<AnchorHit>& hits, bool every_line,
                   const std::function<void(const TextLine&)>& visit);

}  // namespace condensa
