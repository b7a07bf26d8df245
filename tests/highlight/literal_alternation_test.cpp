/*
 * Checks that alternations of plain words can be rewritten as prefix trees without changing what a
 * pattern matches. Fixed pairs pin the rewritten text, and a second list holds patterns that must
 * come back unchanged. A generated comparison then runs the rewritten and the written form of each
 * pattern side by side through the regex cache and the search.
 */
#include "highlight/search/literal_alternation.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "highlight/search/regex.hpp"

namespace zarovadav2::highlight::search {
namespace {

// Alternatives are tried in order, so the tree must keep which word is preferred. "do" before
// "double" becomes an empty branch placed first. "abc" may move past "x" to join "ab", since the
// two cannot match at the same place. A repeated word is dropped. The accented letters share their
// first UTF-8 byte but are not split there.
TEST(LiteralAlternationTest, WritesLiteralGroupsAsPrefixTrees) {
  const std::pair<const char*, const char*> cases[] = {
      {"(?:static|struct|switch)", "(?:s(?:t(?:atic|ruct)|witch))"},
      {"\\b(do|double|delete)\\b", "\\b(d(?:o(?:|uble)|elete))\\b"},
      {"(?!if|in|int)x", "(?!i(?:f|n(?:|t)))x"},
      {"(?:ab|x|abc)", "(?:ab(?:|c)|x)"},
      {"(?:b||bc|a)", "(?:b||bc|a)"},  // nothing moves across the empty alternative
      {"(?:co_return|co_return|co)", "(?:co(?:_return|))"},
      {"(?<!\\.|::|->)", "(?<!\\.|::|->)"},
      {"(?<=ab|ac|ad)", "(?<=a(?:b|c|d))"},
      {"(?<!(?:\\W|^)(?:for|new|not))", "(?<!(?:\\W|^)(?:for|n(?:ew|ot)))"},
      {"(?:é|è|ê|e)", "(?:é|è|ê|e)"},
      {"(?:a\\-b|a-c|d)", "(?:a\\-(?:b|c)|d)"},  // an escaped and a plain '-' are one character
  };
  for (const auto& [pattern, expected] : cases)
    EXPECT_EQ(factor_literal_alternations(pattern), expected) << pattern;
}

TEST(LiteralAlternationTest, LeavesWhatItDoesNotUnderstandAsWritten) {
  // Options, quantifiers, classes and unbalanced parentheses each leave the whole pattern alone.
  // "(?:ab|ac)" is well formed but has only two alternatives, where three such words are
  // rewritten.
  const char* patterns[] = {
      "(?i)(?:for|foreach|function)",
      "(?x)(?: for | foreach | fn )",
      "(?#(x)(?:ab|ac|ad)",
      "(?:a+|ab|ac)",
      "(?:\\w|\\d|\\s)",
      "(?:[ab]|a|b)",
      "(?m:(?:ab|ac|ad))",
      "(?:ab|ac",
      "(?:ab|ac)|ad)",
      "(?(1)(?:ab|ac|ad))",
      "(?~(?:ab|ac|ad))",
      "(?:ab|ac)",
      "[(?:ab|ac|ad)]",
  };
  for (const char* pattern : patterns)
    EXPECT_EQ(factor_literal_alternations(pattern), pattern) << pattern;
}

// The rewritten pattern finds the same match with the same groups as the one written, from every
// position of generated subjects, for generated keyword lists in the places grammars use them.
// An empty comment in front keeps a pattern as written.
TEST(LiteralAlternationTest, GeneratedPatternsMatchAsWritten) {
  // A fixed seed gives the same patterns and subjects on each run, so a failure can be repeated.
  std::mt19937 random(18);
  // The length runs from 0 to max_length - 1, so empty alternatives occur too. Only five
  // characters are drawn from, which makes shared prefixes and matches frequent.
  auto word = [&](int max_length) {
    std::string out;
    int length = static_cast<int>(random() % max_length);
    for (int i = 0; i < length; ++i)
      out += "abc_:"[random() % 5];
    return out;
  };
  const char* shapes[] = {"(?:{})",        "\\b({})\\b", "(?!{})\\w+", "(?<!{})b",
                          "(?<=x(?:{}))a", "(?>{})c",    "({})+:",     "(?:{})*?_(?:{})"};
  RegexCache cache;
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    std::string list;
    int count = 3 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) {
      if (i > 0)
        list += '|';
      list += word(5);
    }
    std::string pattern = shapes[round % std::size(shapes)];
    // The last shape has two places, and both get the same list. The loop ends because the list
    // itself never holds braces.
    for (std::size_t at = pattern.find("{}"); at != std::string::npos; at = pattern.find("{}"))
      pattern.replace(at, 2, list);
    Scanner factored{{cache.get(pattern)}, {1}};
    Scanner written{{cache.get("(?#)" + pattern)}, {1}};
    // The regex library may refuse a generated pattern; the rewriting must then not change whether
    // it compiles.
    ASSERT_EQ(factored.regexes[0]->compiled() == nullptr, written.regexes[0]->compiled() == nullptr)
        << pattern;
    for (int subject_round = 0; subject_round < 20; ++subject_round) {
      std::string subject = word(12) + "x" + word(12) + " " + word(8) + "\n";
      // Each side has its own context, so neither can profit from what the other found.
      SearchContext factored_search;
      SearchContext written_search;
      factored_search.set_subject(subject.data(), static_cast<int>(subject.size()));
      written_search.set_subject(subject.data(), static_cast<int>(subject.size()));
      // The end of the subject is a start position too, where only an empty match is possible.
      for (int from = 0; from <= static_cast<int>(subject.size()); ++from) {
        ScanMatch a;
        ScanMatch b;
        ScanStatus a_status = factored_search.find(factored, from, a);
        ScanStatus b_status = written_search.find(written, from, b);
        ASSERT_EQ(a_status, b_status) << pattern << " on " << subject << " from " << from;
        if (a_status != ScanStatus::Matched)
          continue;
        ASSERT_EQ(a.captures.size(), b.captures.size()) << pattern;
        // Groups are compared one by one, so a rewrite that added a capturing group or shifted the
        // numbers would show.
        for (std::size_t group = 0; group < a.captures.size(); ++group) {
          ASSERT_EQ(a.captures[group].start, b.captures[group].start)
              << pattern << " on " << subject << " from " << from;
          ASSERT_EQ(a.captures[group].end, b.captures[group].end) << pattern;
        }
        ++compared;
      }
    }
  }
  // Only matches are counted, so the test cannot pass on patterns that hardly ever match.
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace zarovadav2::highlight::search
