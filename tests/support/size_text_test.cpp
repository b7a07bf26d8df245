/*
 * Checks byte counts written as text in decimal units, up to the largest 64-bit value.
 */
#include "support/size_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zarovadav2::support {
namespace {

TEST(SizeText, FormatSize) {
  // Exact multiples have no decimals. Rounding does not move a value to the next unit: 999999
  // reads 1000.00 kB.
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1 kB"},
      {1500, "1.50 kB"},
      {1234567, "1.23 MB"},
      {2345678, "2.35 MB"},
      {999999, "1000.00 kB"},
      {1000000, "1 MB"},
      {5000000000, "5 GB"},
      {18446744073709551615u, "18.45 EB"},
  };
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(format_size(bytes), text) << bytes;
}

}  // namespace
}  // namespace zarovadav2::support
