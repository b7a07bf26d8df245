// The search filters (first bytes, required bytes and strings, the per-pattern result cache) and
// the keyword-list rewriting must never change what a search finds. Every pattern of a few
// grammars is searched on generated lines with all of it in place, and again as written with no
// filter at all; the results must be the same.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "highlight/emphasis_pattern.hpp"
#include "highlight/grammar_set.hpp"
#include "highlight/regex.hpp"

namespace zarovadav2::highlight {
namespace {

void collect_patterns(const nlohmann::ordered_json& node, std::vector<std::string>& out) {
  if (node.is_object()) {
    for (const auto& [key, value] : node.items()) {
      if (value.is_string() && (key == "match" || key == "begin" || key == "end" || key == "while"))
        out.push_back(value.get<std::string>());
      else
        collect_patterns(value, out);
    }
  } else if (node.is_array()) {
    for (const auto& value : node)
      collect_patterns(value, out);
  }
}

std::vector<std::string> sample_lines(const char* file) {
  std::ifstream in(std::filesystem::path(PARCELON_TEST_DATA_DIR) / "samples" / file);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// Sample lines, pieces of two lines joined, lines with a byte dropped or doubled, and lines with
// U+FFFF (which grammars' anchors turn into) put in.
std::vector<std::string> generated_lines(const std::vector<std::string>& samples,
                                         std::mt19937& random, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string line = samples[random() % samples.size()];
    switch (random() % 5) {
      case 0:
        break;
      case 1: {
        const std::string& other = samples[random() % samples.size()];
        line = line.substr(0, line.size() / 2) + other.substr(other.size() / 2);
        break;
      }
      case 2:
        if (!line.empty())
          line.erase(random() % line.size(), 1);
        break;
      case 3:
        if (!line.empty()) {
          std::size_t at = random() % line.size();
          line.insert(at, 1, line[at]);
        }
        break;
      default:
        line.insert(line.empty() ? 0 : random() % line.size(), "\xEF\xBF\xBF");
        break;
    }
    out.push_back(line + "\n");
  }
  return out;
}

TEST(SearchFiltersTest, GrammarPatternsFindWhatOnigurumaFindsUnfiltered) {
  const GrammarSet& grammars = builtin_grammar_set();
  std::mt19937 random(103);
  std::uint64_t compared = 0;
  for (auto [extension, sample] :
       {std::pair{"cpp", "sample.cpp"}, std::pair{"js", "sample.js"}, std::pair{"md", "sample.md"},
        std::pair{"sh", "sample.sh"}, std::pair{"py", "sample.py"}}) {
    std::size_t index = *grammars.find_by_extension(extension);
    std::vector<std::string> patterns;
    collect_patterns(*grammars.raw(index), patterns);
    std::vector<std::string> lines = generated_lines(sample_lines(sample), random, 24);
    RegexCache cache;
    SearchContext filtered;
    SearchContext unfiltered;
    unfiltered.set_prefilters(false);
    for (const std::string& pattern : patterns) {
      Scanner fast{{cache.get(pattern)}, {1}};
      // An empty comment in front keeps the pattern as written.
      Scanner plain{{cache.get("(?#)" + pattern)}, {1}};
      if (fast.regexes[0]->regex == nullptr || plain.regexes[0]->regex == nullptr)
        continue;
      for (const std::string& line : lines) {
        filtered.set_subject(line.data(), static_cast<int>(line.size()));
        unfiltered.set_subject(line.data(), static_cast<int>(line.size()));
        // Rising positions, as the highlighter searches, so cached results are reused.
        for (int from = 0; from < static_cast<int>(line.size());
             from += 1 + static_cast<int>(random() % 9)) {
          ScanMatch a;
          ScanMatch b;
          ScanStatus a_status = filtered.find(fast, from, a);
          ScanStatus b_status = unfiltered.find(plain, from, b);
          ASSERT_EQ(a_status, b_status) << pattern << "\non: " << line << "from " << from;
          if (a_status != ScanStatus::Matched)
            continue;
          ASSERT_EQ(a.captures.size(), b.captures.size()) << pattern;
          for (std::size_t group = 0; group < a.captures.size(); ++group) {
            ASSERT_EQ(a.captures[group].start, b.captures[group].start)
                << pattern << "\non: " << line << "from " << from << ", group " << group;
            ASSERT_EQ(a.captures[group].end, b.captures[group].end)
                << pattern << "\non: " << line << "from " << from << ", group " << group;
          }
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 10000u);
}

struct Case {
  const char* pattern;
  std::vector<std::string> subjects;
};

// Each case's matches from every position of its subjects, with all filters and rewriting, must
// be those of the pattern as written.
void expect_matches_as_written(const std::vector<Case>& cases) {
  RegexCache cache;
  SearchContext filtered;
  SearchContext unfiltered;
  unfiltered.set_prefilters(false);
  for (const Case& test : cases) {
    Scanner fast{{cache.get(test.pattern)}, {1}};
    Scanner plain{{cache.get(std::string("(?#)") + test.pattern)}, {1}};
    ASSERT_NE(fast.regexes[0]->regex, nullptr) << test.pattern;
    for (const std::string& subject : test.subjects) {
      for (int from = 0; from <= static_cast<int>(subject.size()); ++from) {
        filtered.set_subject(subject.data(), static_cast<int>(subject.size()));
        unfiltered.set_subject(subject.data(), static_cast<int>(subject.size()));
        ScanMatch a;
        ScanMatch b;
        ASSERT_EQ(filtered.find(fast, from, a), unfiltered.find(plain, from, b))
            << test.pattern << " on " << subject << " from " << from;
        ASSERT_EQ(a.id, b.id);
        ASSERT_EQ(a.captures.size(), b.captures.size());
        for (std::size_t group = 0; group < a.captures.size(); ++group) {
          EXPECT_EQ(a.captures[group].start, b.captures[group].start)
              << test.pattern << " on " << subject << " from " << from << ", group " << group;
          EXPECT_EQ(a.captures[group].end, b.captures[group].end)
              << test.pattern << " on " << subject << " from " << from << ", group " << group;
        }
      }
    }
  }
}

// The boundary tests `(?<=\W)|(?=\W)|^` are grouped atomically before compiling.
TEST(SearchFiltersTest, AtomicBoundaryTestsKeepEveryMatch) {
  expect_matches_as_written({
      {R"((?:\s++|(?<=\W)|(?=\W)|^|\n?$)(\w+)\()", {"abc(", "  abc(x", "a.b(", "f ("}},
      {R"(((?:\s++|(?<=\W)|(?=\W)|^|\n?$)(?:long|short))*(\w+)\s+(\w+))",
       {"long long x y", "x y", "short\n", "longlong a b"}},
      {R"((a|(?<=\W)|(?=\W)|^|b)(?:c|\n?$))", {"ac", "bc", "c", ".c", "a\n", "zzc"}},
      {R"(x(?:(?<=\W)|(?=\W)|^|(?<=\W)|(?=\W)|^|y)z)", {"xz", "xyz", "x z"}},
  });
}

// Patterns opening at a line start, the U+FFFF stand-in or the search start (\G) are tried only
// there: \G holds at the search start alone, `^` after a line feed inside the subject too.
TEST(SearchFiltersTest, LineStartPatternsKeepEveryMatch) {
  const std::vector<std::string> subjects = {
      "```js\n", "  ```\n", "x```\n", "a\n```b\n", "\xEF\xBF\xBF```\n", "a\xEF\xBF\xBF``` \n",
      "\n\n",    "  # h\n", "",       "- x\n- y\n"};
  expect_matches_as_written({
      {"(^|\\G)(\\s*)(`{3,}|~{3,})\\s*", subjects},
      {"(?:^|\\G) {0,3}(#{1,6}\\s+(.*?))$", subjects},
      {"((^|\xEF\xBF\xBF)( {2,4}|\\t))|^([\\t ]*)$", subjects},
      {"(^|\\\xEF\xBF\xBF)( {0,3})([-*+])([\\t ])", subjects},
      {"\\G(`+)|^-", subjects},
      {"^(?=\\n)|\\A\\s", subjects},
  });
}

// Markdown's bold and italic patterns get a fast path for runs of ordinary characters in their
// look-ahead loop; every group of every match must stay as written.
TEST(SearchFiltersTest, EmphasisFastPathKeepsEveryMatch) {
  const GrammarSet& grammars = builtin_grammar_set();
  const nlohmann::ordered_json& markdown = *grammars.raw(*grammars.find_by_extension("md"));
  const std::vector<std::string> subjects = {
      "*it* and **bold** and _u_ and __uu__\n",
      "* \\[[`bf87`](https://x.org/a_b/c)] - **doc**: mark *stable* (Guy) [#35781](u)\n",
      "_**Revert**_ \"**embedding**: make Stop() stop\" `a*b` <i>*</i> \\*no\\*\n",
      "**open only and a_b_c and *x*y* **\n",
      "snake_case_name *a **b** c* ***x*** [*l*](<u> \"t\") ![i](u 'x')*\n",
      "*\xEF\xBF\xBF*text*\n",
      "no emphasis at all here\n",
      "*\n",
      "",
  };
  std::vector<std::string> patterns;
  for (const char* rule : {"bold", "italic"}) {
    std::string begin = markdown["repository"][rule]["begin"].get<std::string>();
    ASSERT_NE(with_emphasis_fast_path(begin), begin) << rule << ": the grammar's pattern changed";
    patterns.push_back(std::move(begin));
  }
  EXPECT_EQ(with_emphasis_fast_path("(\\*)(?=x)"), "(\\*)(?=x)");
  expect_matches_as_written({{patterns[0].c_str(), subjects}, {patterns[1].c_str(), subjects}});
}

}  // namespace
}  // namespace zarovadav2::highlight
