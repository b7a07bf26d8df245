#pragma once

#include <cstdint>
#include <string>

namespace zarovadav2::support {

// Decimal sizes: "0 B", "999 B", "1 kB", "1.50 kB", "1.23 MB", "1000.00 kB" (999,999 bytes).
std::string format_size(std::uint64_t bytes);

}  // namespace zarovadav2::support
