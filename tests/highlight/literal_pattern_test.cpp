/*
 * Checks which patterns are read as one plain string, alone or inside a look-ahead, and which are
 * left to the regex engine.
 */
#include "highlight/search/literal_pattern.hpp"

#include <gtest/gtest.h>

namespace zarovadav2::highlight::search {
namespace {

TEST(LiteralPatternTest, ReadsPatternsThatAreOneString) {
  struct Case {
    const char* pattern;
    const char* text;
    bool look_ahead;
  };
  const Case cases[] = {
      {";", ";", false},
      {"\\)", ")", false},
      {"->", "->", false},
      {"::", "::", false},
      {"\\\\", "\\", false},
      {"end if", "end if", false},
      {"(?=;)", ";", true},
      {"(?=\\))", ")", true},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},
      {"\\*/", "*/", false},
      {"\\{\\{", "{{", false},
  };
  for (const Case& c : cases) {
    std::optional<LiteralPattern> literal = literal_pattern_of(c.pattern);
    ASSERT_TRUE(literal.has_value()) << c.pattern;
    EXPECT_EQ(literal->text, c.text) << c.pattern;
    EXPECT_EQ(literal->look_ahead, c.look_ahead) << c.pattern;
  }
}

TEST(LiteralPatternTest, LeavesEveryOtherPatternToOniguruma) {
  // "(?=a)|(b)" begins and ends like a look-ahead but is an alternation. Some entries, such as
  // "a#b" and "}", could be read literally and are still refused.
  const char* patterns[] = {
      "",      "a|b",  "a*",  "a?",  "[;]", ".",     "^;",     ";$",        "\\n",   "\\w",
      "\\b",   "\\<",  "\\`", "\\1", "(;)", "(?:;)", "(?=;)x", "(?=a)|(b)", "(?!;)", "(?<=;)",
      "(?i)a", "a{2}", "}",   "]",   "a#b", "\\",    "\t",     "(?=)",      "\\xFF",
  };
  for (const char* pattern : patterns)
    EXPECT_FALSE(literal_pattern_of(pattern).has_value()) << pattern;
}

}  // namespace
}  // namespace zarovadav2::highlight::search
