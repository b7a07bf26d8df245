#pragma once

#include "content_transformation.hpp"
#include "records/enumerations.hpp"

namespace zarovadav2::report {

// The engine keeps its own copy of the level list, in the same order.
inline condensa::CompressionLevel to_engine_level(CompressionLevel level) {
  return static_cast<condensa::CompressionLevel>(static_cast<int>(level));
}

}  // namespace zarovadav2::report
