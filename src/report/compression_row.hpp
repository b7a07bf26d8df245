#pragma once

#include <cstdint>

#include "enumerations.hpp"

namespace zarovadav2::report {

// One row of the comparison of compression levels: the wrapped text's size at one level.
struct CompressionRow {
  std::uint64_t tokens = 0;
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  CompressionLevel level = CompressionLevel::None;

  bool operator==(const CompressionRow&) const = default;
};

}  // namespace zarovadav2::report
