// Which patterns are tried only at line starts, the U+FFFF stand-in and the search start. A
// pattern wrongly taken for one would lose every match elsewhere in the line; the grammar-wide
// comparison in search_filters_test.cpp checks the searches themselves.
#include "highlight/search/line_start_pattern.hpp"

#include <gtest/gtest.h>

namespace zarovadav2::highlight::search {
namespace {

TEST(LineStartPatternTest, TellsPatternsThatOpenAtALineStart) {
  struct Case {
    const char* pattern;
    bool line_start;
  };
  const Case cases[] = {
      {"^#", true},
      {"\\Gfoo", true},
      {"\\Afoo", true},
      {"\xEF\xBF\xBF(?=x)", true},
      {"(^|\\G)(\\s*)(`{3,}|~{3,})", true},
      {"(?:^|\\G) {0,3}(#{1,6}\\s+(.*?))$", true},
      {"(^|\\\xEF\xBF\xBF) {0,3}([-*_])", true},
      {"((^|\xEF\xBF\xBF)( {2,4}|\\t))|^([\\t ]*)$", true},
      {"(?i)(^|\\G)\\s*(?=<(script|style))", true},
      {"(?<lead>^|\\G)x", true},
      {"(?>^|\\G)x", true},
      {"(?i:^|\\G)x", true},
      {"^[|(]x|^y", true},
      {"^a\\|b", true},
      {"foo", false},
      {"^a|b", false},
      {"(^|a)b", false},
      {"(^|)b", false},
      {"(^|\\G)?x", false},
      {"(?:^|\\G)*x", false},
      {"^?x", false},
      {"(?=^)x", false},
      {"(?<=^)x", false},
      {"(?<!a)^x", false},
      {"[\\^]x", false},
      {"\\^x", false},
      {"(?x) ^ x", false},
      {"(?#c)^x", false},
      {"(^x", false},
      {"^x)", false},
      {"", false},
  };
  for (const Case& test : cases)
    EXPECT_EQ(starts_at_line_start(test.pattern), test.line_start) << test.pattern;
}

}  // namespace
}  // namespace zarovadav2::highlight::search
