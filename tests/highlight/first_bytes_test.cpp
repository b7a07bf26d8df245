#include "highlight/first_bytes.hpp"

#include <string>

#include <gtest/gtest.h>

namespace zarovadav2::highlight {
namespace {

std::string bytes_of(const FirstBytes& set) {
  std::string out;
  for (int byte = 0; byte < 0x80; ++byte) {
    if (set.contains(static_cast<unsigned char>(byte)))
      out += static_cast<char>(byte);
  }
  if (set.contains(0x80))
    out += '~';  // the non-ASCII bytes, always taken as a whole
  return out;
}

struct Case {
  const char* pattern;
  const char* first;  // the set in byte order, non-ASCII as one '~'; nullptr: no filter
};

TEST(FirstBytesTest, ReadsTheStartOfEveryMatch) {
  const Case cases[] = {
      {"abc", "a"},
      {"b|a", "ab"},
      {"a?b", "ab"},
      {"a*+b", "ab"},
      {"a+?b", "a"},
      {"a{0,2}b", "ab"},
      {"a{2}?b", "ab"},  // {n}? is an optional repeat
      {"(?:x|y)z", "xy"},
      {"(?<=\\w)\\.\\d", "."},
      {"(?=foo)[f-h]", "fgh"},
      {"\\b(?!if)(?<name>[A-Z_])", "ABCDEFGHIJKLMNOPQRSTUVWXYZ_"},
      {"(?i)k", "Kk~"},
      {"(?i:a)|b", "ABab~"},  // case-insensitivity anywhere widens every letter
      {"(?x) a # a comment\n b", "a"},
      {"\\s*+;", "\t\n\v\f\r ;~"},
      {"\\x41|\\t", "\tA"},
      {"é", "~"},
      {"é?x", "x~"},
      {"[\\]\\-a]", "-]a"},
      {"[]a]", "]a"},
      {"\\(\\?", "("},
      {"(?#note)q", "q"},
      {"^#\\s*+include", "#"},
      {"]]|}|\\[\\[.*?]]", "[]}"},
      {"(?:{)", "{"},
  };
  for (const Case& c : cases) {
    std::optional<FirstBytes> first = first_bytes_of(c.pattern);
    ASSERT_TRUE(first.has_value()) << c.pattern;
    EXPECT_EQ(bytes_of(*first), c.first) << c.pattern;
  }
}

TEST(FirstBytesTest, GivesNoFilterWhenUnsure) {
  const char* patterns[] = {
      "a?",      "x|",        "(a)\\1",  "\\k<n>", "a\\Kb",    ".",           "[^a]",   "\\S",
      "(?~abc)", "(?(1)a|b)", "a(?i)b",  "(?-x)a", "(?x:a b)", "[[:alpha:]]", "\\p{L}", "\\x{41}",
      "a{",      "(a",        "\\Gx|^$", "\\R",    "[a-\\w]",  "(?<=a)",      "\\Z",    "\\y",
  };
  for (const char* pattern : patterns)
    EXPECT_FALSE(first_bytes_of(pattern).has_value()) << pattern;
}

TEST(FirstBytesTest, FindsAnyByteOfTheSet) {
  FirstBytes set;
  set.add(';');
  std::string line = "int x = 1;\n";
  EXPECT_TRUE(set.occurs_in(line.data(), line.data() + line.size()));
  EXPECT_FALSE(set.occurs_in(line.data(), line.data() + line.find(';')));
}

}  // namespace
}  // namespace zarovadav2::highlight
