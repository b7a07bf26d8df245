#pragma once

#include <cstdint>

namespace zarovadav2 {

// Stand-in until the stored records land; replaced by their CheckState.
enum class CheckState : std::uint8_t { Unchecked = 0, Checked = 1, Partial = 2 };

}  // namespace zarovadav2
