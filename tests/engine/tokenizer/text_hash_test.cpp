#include <gtest/gtest.h>

#include <string>

#include "tokenizer/text_hash.hpp"

namespace condensa {
namespace {

std::string bytes_up_to(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s.push_back(static_cast<char>(i));
  return s;
}

// The reference vectors of SipHash-2-4 (key 00 01 ... 0f, messages 00 01 ... n-1) check the
// shared rounds; the text hash is the same code with one and three rounds.
TEST(TextHash, SipHashReferenceVectors) {
  const std::uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
  EXPECT_EQ(siphash(2, 4, k0, k1, bytes_up_to(0)), 0x726fdb47dd0e0e31ull);
  EXPECT_EQ(siphash(2, 4, k0, k1, bytes_up_to(1)), 0x74f839c593dc67fdull);
  EXPECT_EQ(siphash(2, 4, k0, k1, bytes_up_to(7)), 0xab0200f58b01d137ull);
  EXPECT_EQ(siphash(2, 4, k0, k1, bytes_up_to(8)), 0x93f5f5799a932462ull);
  EXPECT_EQ(siphash(2, 4, k0, k1, bytes_up_to(15)), 0xa129ca6149be45e5ull);
}

TEST(TextHash, SplitInputHashesLikeTheWhole) {
  const std::string whole = bytes_up_to(40);
  for (std::size_t cut = 0; cut <= whole.size(); ++cut)
    EXPECT_EQ(siphash(1, 3, 0, 0, whole.substr(0, cut), whole.substr(cut)),
              siphash(1, 3, 0, 0, whole))
        << cut;
}

TEST(TextHash, IsSipHash13OverTextAndTerminator) {
  EXPECT_EQ(text_hash("hello"), siphash(1, 3, 0, 0, "hello\xff"));
  EXPECT_EQ(text_hash(""), siphash(1, 3, 0, 0, "\xff"));
  EXPECT_NE(text_hash("a"), text_hash("b"));
}

}  // namespace
}  // namespace condensa
