// The texts that every match of a user pattern must hold decide which lines that pattern is run
// on: a text too many would skip a match, so each construct that makes a character optional,
// repeated or one of many must end or widen them.
#include "security/required_literals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(RequiredLiterals, LiteralStartsAreReadUpToTheFirstItemThatMayBeAbsentOrRepeated) {
  const struct {
    const char* pattern;
    std::vector<std::string> alternatives;  // empty: none
    bool case_insensitive;
  } cases[] = {
      {"tok_[A-Za-z0-9]{32}", {"tok_"}, false},
      {"(?i)Abc[_-]key\\s*=", {"abc-key", "abc_key"}, true},
      {"(?s)(?i)ABC", {"abc"}, true},
      {"\\bsk\\.live\\b", {"sk.live"}, false},
      {"^abc$x", {"abcx"}, false},
      {"abcd?e", {"abc"}, false},
      {"abcd*", {"abc"}, false},
      {"abcd{2}", {"abc"}, false},
      {"abcd+e", {"abcd"}, false},
      {"ab[cC]", {"abc", "abC"}, false},
      {"ab[a-e]x", {}, false},  // five members: too many
      {"abc[^x]", {"abc"}, false},
      {"ab.c", {}, false},
      {"ab\\dcd", {}, false},
      {"ab\\x41cd", {}, false},
      {"abc|xyz", {}, false},
      {"(abc)", {}, false},
      {"(?:a|b)cde", {}, false},
      {"abc(?:x|y)", {"abc"}, false},
      {"\\Qabc\\E", {}, false},
      {"ab", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto literals = condensa::required_literals(c.pattern);
    if (c.alternatives.empty()) {
      EXPECT_FALSE(literals.has_value());
      continue;
    }
    ASSERT_TRUE(literals.has_value());
    std::vector<std::string> sorted = literals->alternatives;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected = c.alternatives;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(literals->case_insensitive, c.case_insensitive);
  }
  // Classes widen the texts up to 16; the class that would make more ends them.
  const auto widened = condensa::required_literals("a[bc][de][fg][hi][jk]");
  ASSERT_TRUE(widened.has_value());
  EXPECT_EQ(widened->alternatives.size(), 16u);
  EXPECT_EQ(widened->alternatives.front(), "abdfh");
}

}  // namespace
