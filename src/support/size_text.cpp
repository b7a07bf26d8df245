/*
 * Turns byte counts into short decimal text by dividing by 1000 until the value is below 1000.
 */
#include "support/size_text.hpp"

#include <cstddef>
#include <iterator>

#include <fmt/format.h>

namespace zarovadav2::support {
namespace {

constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};

}  // namespace

std::string format_size(std::uint64_t bytes) {
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1000.0 && unit + 1 < std::size(kUnits)) {
    value /= 1000.0;
    ++unit;
  }
  // Whole values print without decimals: 2000 becomes 2.0 and "2 kB", while 1500 becomes 1.5 and
  // "1.50 kB".
  if (value == static_cast<double>(static_cast<std::uint64_t>(value)))
    return fmt::format("{:.0f} {}", value, kUnits[unit]);
  return fmt::format("{:.2f} {}", value, kUnits[unit]);
}

}  // namespace zarovadav2::support
