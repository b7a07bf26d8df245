// The search filters (first bytes, required bytes and strings, start filters, the per-pattern
// result cache) and the keyword-list rewriting must never change what a search finds. Every
// pattern of a few grammars is searched on generated lines with all of it in place, and again as
// written with no filter at all; the results must be the same. Every pattern of every grammar
// must have each of its match starts among its start filter's starts.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/log_capture.hpp"
#include "highlight/grammar_set.hpp"
#include "highlight/search/emphasis_pattern.hpp"
#include "highlight/search/regex.hpp"
#include "highlight/search/start_filter.hpp"
#include "highlight/search/superset_pattern.hpp"
#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::highlight::search {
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

// Every pattern of the built-in grammar for `extension`.
std::vector<std::string> grammar_patterns(const char* extension) {
  const GrammarSet& grammars = builtin_grammar_set();
  std::vector<std::string> patterns;
  collect_patterns(*grammars.raw(*grammars.find_by_extension(extension)), patterns);
  return patterns;
}

TEST(SearchFiltersTest, GrammarPatternsFindWhatOnigurumaFindsUnfiltered) {
  std::mt19937 random(103);
  std::uint64_t compared = 0;
  for (auto [extension, sample] :
       {std::pair{"cpp", "sample.cpp"}, std::pair{"js", "sample.js"}, std::pair{"md", "sample.md"},
        std::pair{"sh", "sample.sh"}, std::pair{"py", "sample.py"}}) {
    std::vector<std::string> patterns = grammar_patterns(extension);
    std::vector<std::string> lines = generated_lines(sample_lines(sample), random, 24);
    // Short patterns get a start filter too, so every filter is checked.
    RegexCache cache(false, 0);
    SearchContext filtered;
    SearchContext unfiltered;
    unfiltered.set_prefilters(false);
    for (const std::string& pattern : patterns) {
      Scanner fast{{cache.get(pattern)}, {1}};
      // An empty comment in front keeps the pattern as written.
      Scanner plain{{cache.get("(?#)" + pattern)}, {1}};
      if (fast.regexes[0]->compiled() == nullptr || plain.regexes[0]->compiled() == nullptr)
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

// Patterns that share a required word list share where it occurs last on a subject, and every
// pattern reads its required bytes from the subject's byte table: here every pattern of a grammar
// is searched on one subject before the next, with a shorter subject over the same text in
// between (as captures are tokenized) and the outer one restored.
TEST(SearchFiltersTest, SharedRequirementsHoldForEachSubject) {
  std::mt19937 random(211);
  std::uint64_t compared = 0;
  for (auto [extension, sample] : {std::pair{"cpp", "sample.cpp"}, std::pair{"md", "sample.md"}}) {
    std::vector<std::string> patterns = grammar_patterns(extension);
    std::vector<std::string> lines = generated_lines(sample_lines(sample), random, 12);
    RegexCache cache;
    std::vector<Scanner> fast;
    std::vector<Scanner> plain;
    std::vector<std::string> sources;
    for (const std::string& pattern : patterns) {
      Scanner one{{cache.get(pattern)}, {1}};
      Scanner as_written{{cache.get("(?#)" + pattern)}, {1}};
      if (one.regexes[0]->compiled() == nullptr || as_written.regexes[0]->compiled() == nullptr)
        continue;
      fast.push_back(std::move(one));
      plain.push_back(std::move(as_written));
      sources.push_back(pattern);
    }
    SearchContext filtered;
    SearchContext unfiltered;
    unfiltered.set_prefilters(false);
    auto expect_same = [&](std::size_t i, int from, const std::string& line) {
      ScanMatch a;
      ScanMatch b;
      ASSERT_EQ(filtered.find(fast[i], from, a), unfiltered.find(plain[i], from, b))
          << sources[i] << "\non: " << line << "from " << from;
      ASSERT_EQ(a.captures.size(), b.captures.size());
      if (!a.captures.empty()) {
        ASSERT_EQ(a.captures[0].start, b.captures[0].start) << sources[i] << "\non: " << line;
      }
      ++compared;
    };
    for (const std::string& line : lines) {
      int length = static_cast<int>(line.size());
      filtered.set_subject(line.data(), length);
      unfiltered.set_subject(line.data(), length);
      for (std::size_t i = 0; i < fast.size(); ++i) {
        int from = static_cast<int>(random() % static_cast<unsigned>(length));
        expect_same(i, from, line);
        if (i % 7 == 0) {
          SearchContext::Subject outer = filtered.current_subject();
          SearchContext::Subject outer_plain = unfiltered.current_subject();
          int part = static_cast<int>(random() % static_cast<unsigned>(length + 1));
          filtered.set_subject(line.data(), part);
          unfiltered.set_subject(line.data(), part);
          std::string prefix = line.substr(0, static_cast<std::size_t>(part));
          for (std::size_t j = 0; j < fast.size(); j += 5)
            expect_same(j, 0, prefix);
          filtered.restore_subject(outer);
          unfiltered.restore_subject(outer_plain);
        }
      }
    }
  }
  EXPECT_GT(compared, 10000u);
}

// Whole scanners as a grammar makes them (many patterns, a key, the index of what they need),
// walked along each line the way the line highlighter does: from the start, on to each match's
// end, now and then into a shorter subject and back. Which pattern wins (the earliest match, the
// lower index on a tie), where and with which groups, must be what plain Oniguruma searches of
// every pattern give.
TEST(SearchFiltersTest, ScannersFindTheWinnerUnfiltered) {
  std::mt19937 random(307);
  std::uint64_t compared = 0;
  for (auto [extension, sample] : {std::pair{"cpp", "sample.cpp"}, std::pair{"md", "sample.md"},
                                   std::pair{"js", "sample.js"}}) {
    std::vector<std::string> patterns = grammar_patterns(extension);
    std::vector<std::string> lines = generated_lines(sample_lines(sample), random, 40);
    RegexCache cache;
    std::vector<Scanner> fast;
    std::vector<Scanner> plain;
    // Scanners of 20 to 120 patterns, some shared between scanners, in a shuffled order; the
    // same pattern twice in one scanner now and then, so ties are decided by the index.
    for (int made = 0; made < 12; ++made) {
      Scanner one;
      Scanner as_written;
      std::size_t size = 20 + random() % 100;
      for (std::size_t i = 0; i < size; ++i) {
        const std::string& pattern = patterns[random() % patterns.size()];
        const CompiledRegex* compiled = cache.get(pattern);
        const CompiledRegex* written = cache.get("(?#)" + pattern);
        if (compiled->compiled() == nullptr || written->compiled() == nullptr)
          continue;
        int copies = random() % 10 == 0 ? 2 : 1;
        for (int copy = 0; copy < copies; ++copy) {
          one.regexes.push_back(compiled);
          one.ids.push_back(static_cast<int>(one.ids.size()));
          as_written.regexes.push_back(written);
          as_written.ids.push_back(static_cast<int>(as_written.ids.size()));
        }
      }
      one.key = new_scanner_key();
      index_requirements(one);
      fast.push_back(std::move(one));
      plain.push_back(std::move(as_written));
    }
    SearchContext filtered;
    SearchContext unfiltered;
    unfiltered.set_prefilters(false);
    // Walks one subject with scanner `s`, as a line is tokenized; false once a result differs.
    auto walk = [&](std::size_t s, const std::string& line, int length) {
      int position = 0;
      while (position <= length) {
        ScanMatch a;
        ScanMatch b;
        ScanStatus status = filtered.find(fast[s], position, a);
        EXPECT_EQ(status, unfiltered.find(plain[s], position, b))
            << "scanner " << s << " on: " << line << "from " << position;
        if (status != ScanStatus::Matched)
          return;
        EXPECT_EQ(a.id, b.id) << "scanner " << s << " on: " << line << "from " << position;
        EXPECT_EQ(a.captures.size(), b.captures.size());
        for (std::size_t group = 0; group < a.captures.size() && group < b.captures.size();
             ++group) {
          EXPECT_EQ(a.captures[group].start, b.captures[group].start) << line << group;
          EXPECT_EQ(a.captures[group].end, b.captures[group].end) << line << group;
        }
        ++compared;
        if (a.id != b.id)
          return;
        position = std::max(position + 1, a.captures[0].end);
      }
    };
    for (const std::string& line : lines) {
      int length = static_cast<int>(line.size());
      filtered.set_subject(line.data(), length);
      unfiltered.set_subject(line.data(), length);
      for (std::size_t s = 0; s < fast.size(); ++s) {
        if (s % 4 == 3) {
          SearchContext::Subject outer = filtered.current_subject();
          SearchContext::Subject outer_plain = unfiltered.current_subject();
          int part = static_cast<int>(random() % static_cast<unsigned>(length + 1));
          filtered.set_subject(line.data(), part);
          unfiltered.set_subject(line.data(), part);
          walk(s, line.substr(0, static_cast<std::size_t>(part)), part);
          filtered.restore_subject(outer);
          unfiltered.restore_subject(outer_plain);
        }
        walk(s, line, length);
      }
    }
  }
  EXPECT_GT(compared, 5000u);
}

struct Case {
  const char* pattern;
  std::vector<std::string> subjects;
};

// Each case's matches from every position of its subjects, with all filters and rewriting, must
// be those of the pattern as written.
void expect_matches_as_written(const std::vector<Case>& cases,
                               std::size_t min_filtered_length = 0) {
  // Short patterns get a start filter here too, unless told otherwise.
  RegexCache cache(false, min_filtered_length);
  SearchContext filtered;
  SearchContext unfiltered;
  unfiltered.set_prefilters(false);
  for (const Case& test : cases) {
    Scanner fast{{cache.get(test.pattern)}, {1}};
    Scanner plain{{cache.get(std::string("(?#)") + test.pattern)}, {1}};
    ASSERT_NE(fast.regexes[0]->compiled(), nullptr) << test.pattern;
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

// An identifier's rest before `(?!\w)` or `\b` takes its runs of letters whole.
TEST(SearchFiltersTest, PossessiveIdentifierRunsKeepEveryMatch) {
  const std::string rest = "(?:[0-9A-Z_a-z]|\\\\(?:u\\h{4}|U\\h{8}))*";
  const std::vector<std::string> subjects = {"abc::d",
                                             "ab\\u00e9cd x",
                                             "a\\U0001F600 b",
                                             "x1_y2(",
                                             "a\\u12",
                                             "ab\\",
                                             "\xC3\xA9"
                                             "a",
                                             "a\xC3\xA9"};
  const std::vector<std::string> patterns = {
      "([A-Z_a-z]" + rest + ")(?!\\w)",
      "([a-z]" + rest + ")\\b(::)?",
      "(?:([a-z]" + rest + "))(?!\\w)\\\\?",
      "[a-z]" + rest + "(?=\\w)",
      "[a-z]" + rest + "[a-z]",
      "[a-z]" + rest + "\\\\u",
  };
  std::vector<Case> cases;
  for (const std::string& pattern : patterns)
    cases.push_back(Case{pattern.c_str(), subjects});
  expect_matches_as_written(cases);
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

// Patterns that can match the empty string are tried only where their look-behind's last bytes
// or their look-ahead's first bytes allow, each place with one anchored match: places inside a
// character are passed over, the look-behind still sees text before the search start, and past
// the most tries Oniguruma searches the rest.
TEST(SearchFiltersTest, PatternsLedByLookAroundsKeepEveryMatch) {
  const std::string many = std::string(70, '=') + "x=y";
  expect_matches_as_written(
      {
          {"(?<==)y", {"a=b=y", "=y", "y", "==", many}},
          {"(?<==)", {"a=b", "=", "", "abc", many}},
          {"(?<=(?:\\W|^)for ?\\()", {"for (x", "xfor(a", "(for( (", "for"}},
          {"(?<=}|%>|\\?\\?>)|(?=[];=>\\[])", {"a}b", "x%>", "?\?>", "a;", "plain"}},
          {"(?<!\\\\)(?:(?=\\n)|(?<=(?:^|[^\\\\])\\n)(?=$))", {"a\n", "a\\\n", "\n", "ab"}},
          {"(?<=\xC3\xA9)(?=\xC3\xA9|x)", {"\xC3\xA9\xC3\xA9x", "\xC3\xA9x\xC3\xA9"}},
          {"(?<=[\xC3\xA9\xC3\xA8])",
           {"a\xC3\xA9"
            "b\xC3\xA8",
            "\xE2\x82\xAC"}},
          {"a?(?<=b)", {"ba", "bab", "ab"}},
          {"(?=;)|(,)", {"a,b;c", ";", "x"}},
      },
      kMinFilteredPatternLength);
}

// A filter that keeps naming the place the first bytes gave is left out for a while: where
// that place then fails, the search still finds the later match or none.
TEST(SearchFiltersTest, FilterLeftOutAfterAgreeingKeepsEveryMatch) {
  std::vector<std::string> subjects(40, "f(");
  for (const char* odd : {"ab cd(", "a b(", "ab", "x(y z(", "f(x)"})
    subjects.push_back(odd);
  expect_matches_as_written({{"[a-z]+\\(", subjects}, {"\\b[a-z]\\w*+(?=\\()", subjects}});
}

// Literal patterns are found as strings: each match and its one group as Oniguruma gives them,
// with a start filter or without.
TEST(SearchFiltersTest, LiteralPatternsKeepEveryMatch) {
  const std::vector<Case> cases = {
      {";", {"a;b;", ";", "", "none"}},
      {"\\)", {"f(x))", ")"}},
      {"->", {"a->b->", "-", ">-", "-->"}},
      {"(?=;)", {"a;;", ";", "x"}},
      {"\xC3\xA9", {"caf\xC3\xA9 \xC3\xA9", "e"}},
  };
  expect_matches_as_written(cases);
  expect_matches_as_written(cases, kMinFilteredPatternLength);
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

// Each match start of `pattern` (as Oniguruma finds it, unfiltered) on `line` must be a start of
// its filter, and the filter must find no start past it from any earlier place.
void expect_filter_holds_match_starts(RegexCache& cache, SearchContext& unfiltered,
                                      const std::string& pattern, const std::string& line,
                                      std::uint64_t& checked) {
  const CompiledRegex* fast = cache.get(pattern);
  if (fast->compiled() == nullptr || !fast->start_filter())
    return;
  Scanner plain{{cache.get("(?#)" + pattern)}, {1}};
  unfiltered.set_subject(line.data(), static_cast<int>(line.size()));
  int from = 0;
  while (from <= static_cast<int>(line.size())) {
    ScanMatch match;
    if (unfiltered.find(plain, from, match) != ScanStatus::Matched)
      return;
    int start = match.captures[0].start;
    int filtered = fast->start_filter()->next_start(line, from, support::is_ascii(line));
    if (filtered == StartFilter::kCannotTell)
      return;
    ASSERT_TRUE(filtered >= from && filtered <= start)
        << pattern << "\non: " << line << "from " << from << ": match at " << start
        << ", filter start " << filtered;
    ASSERT_EQ(fast->start_filter()->next_start(line, start, support::is_ascii(line)), start)
        << pattern << "\non: " << line << "match at " << start;
    ++checked;
    from = static_cast<int>(support::ceil_char_boundary(line, static_cast<std::size_t>(start) + 1));
  }
}

TEST(SearchFiltersTest, StartFiltersHoldEveryMatchStartOfEveryGrammar) {
  const GrammarSet& grammars = builtin_grammar_set();
  std::mt19937 random(18);
  std::vector<std::string> all_samples;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(PARCELON_TEST_DATA_DIR) / "samples")) {
    for (std::string& line : sample_lines(entry.path().filename().c_str()))
      all_samples.push_back(std::move(line));
  }
  std::uint64_t checked = 0;
  for (std::size_t index = 0; index < grammars.size(); ++index) {
    const nlohmann::ordered_json* raw = grammars.raw(index);
    if (raw == nullptr)
      continue;
    std::vector<std::string> patterns;
    collect_patterns(*raw, patterns);
    std::vector<std::string> lines = generated_lines(all_samples, random, 24);
    for (const std::string& extension : grammars.info(index).extensions) {
      std::vector<std::string> own = sample_lines(("sample." + extension).c_str());
      if (!own.empty()) {
        std::vector<std::string> more = generated_lines(own, random, 24);
        lines.insert(lines.end(), more.begin(), more.end());
      }
    }
    RegexCache cache(false, 0);
    SearchContext unfiltered;
    unfiltered.set_prefilters(false);
    for (const std::string& pattern : patterns) {
      // The forms searched: \A and \G as written, and as the U+FFFF stand-in.
      for (const std::string& form : {pattern, resolve_anchors(pattern, false, false),
                                      resolve_anchors(pattern, true, false)}) {
        for (const std::string& line : lines) {
          expect_filter_holds_match_starts(cache, unfiltered, form, line, checked);
          if (HasFatalFailure())
            return;
        }
      }
    }
  }
  EXPECT_GT(checked, 100000u);
}

// Constructs whose reading a start filter must get right, each with lines that have matches:
// every match start must be a filter start, and a filtered search must find what Oniguruma finds
// unfiltered from every place.
TEST(SearchFiltersTest, StartFiltersOfTrickyConstructs) {
  const std::vector<Case> cases = {
      // An isolated option group takes in the rest of its group, alternatives included.
      {"a(?m)b|c", {"ac", "ab", "c", "xac"}},
      {"x(?-m:.)|y", {"x\n", "xy", "y"}},
      // Look-aheads: kept only at the end of the pattern.
      {"ab(?=cd)", {"abcd", "abc", "xabcdab"}},
      {"(?=ab)a", {"ab", "aab", "a"}},
      {"(?:(?=x)|y)x", {"x", "yx", "yyx"}},
      {"a(?=b(?=c))", {"abc", "ab", "aabc"}},
      {"(a(?=b))?c", {"abc", "c", "ac"}},
      {"(?!a)\\w(?<!b)", {"abc", "bca", "cab"}},
      // ...where only what forbids matches follows them.
      {"ab(?=c)(?!cd)(?<=b)", {"abc", "abcd", "ab"}},
      {"x(?=y)\\B", {"xy", "x y", "x"}},
      {"(a(?=b)(?!bc)|d)e", {"abe", "de", "ab"}},
      // Back-references, calls, octal escapes that read like back-references.
      {"(a+)b\\1", {"aabaa", "abab", "ab"}},
      {"(?<q>['\"]).*?\\k<q>", {"'a'", "\"b\"", "'c\""}},
      {"(<(?:[^<>]|\\g<1>)*>)x", {"<a<b>>x", "<>x", "<<x"}},
      {"\\101B", {"AB", "xAB"}},
      {"\\0\\012", {std::string("\0\n", 2), std::string("x\0\n", 3)}},
      // Repeats Oniguruma reads its own way.
      {"a{2}+b", {"aaaab", "aab", "ab"}},
      {"a{2}?b", {"b", "aab", "ab"}},
      {"a{,2}b", {"aab", "b", "aaab"}},
      {"x{,}|x{a}|x{1", {"x{,}", "x{a}", "x{1", "x"}},
      {"a*?b|c++d", {"aab", "ccd", "b"}},
      // Classes: Unicode letters and spaces, negation, intersection, a leading ']', ranges.
      {"\\w+\u00e9", {"caf\u00e9", "\u00e9\u00e9", "a\u00e9"}},
      {"[^\\w\\s]x", {"\u00e9x", "\u2028x", "ax", " x", "-x"}},
      {"\\S\\s\\S", {"a\u00a0b", "a\u2003b", "a b", "a\vb"}},
      {"\\d+x", {"\u0663x", "12x", "ax"}},
      {"\\H\\h", {"\u00e9a", "ga", "aa"}},
      {"[a-z&&[^aeiou]]+1", {"bcd1", "abc1", "e1"}},
      {"[]a]+b", {"]ab", "]]b", "ab"}},
      {"[^]a]b", {"xb", "]b", "ab"}},
      {"[\\x{e9}-\\x{ff}\\-]+z", {"\u00e9z", "-z", "\u00ffz"}},
      {"[[:alpha:]]+[[:^alpha:]]", {"\u00e9\u00e9.", "ab1", "1"}},
      {"[_$[:alpha:]][_$[:alnum:]]*\\s*\\.",
       {"a.b", "A.b", "x1 .y", "$a.", "1.", "\u00e9t\u00e9.", "a b"}},
      {"(?i)[[:upper:]]b|[[:lower:]]C", {"ab", "Ab", "xc", "XC", "1b"}},
      {"[[:digit:][:space:]]x|[[:^word:]]y|[[:xdigit:]]z|[[:punct:]]w",
       {"1x", " x", "ax", ".y", "ay", "fz", "gz", "!w", "\u00e9w", "\u0663x"}},
      // Repeats are lazy in a filter, and what may be empty at the end is left out: the same
      // places start a match.
      {"a.*b|c", {"axxbxb c", "ab", "a c", "acb"}},
      {"x(?:yz)?\\s*", {"x", "xyz ", "axy"}},
      {"(['\"])(?:[^\\\\]|\\\\.)*?\\1", {"'a' \"b\"", "'x", "\"\\\"\""}},
      {"\\p{Alpha}\\P{Alpha}", {"\u00e9.", "a1", "11"}},
      {"[\\b]x", {"\bx", "bx"}},
      // Anchors: seen in the line before the search place.
      {"^a|b$|\\Ac|d\\Z|e\\z", {"a", "xa", "b\n", "bx", "c", "xc", "d\n", "e", "e\n"}},
      {"\\bfoo\\B", {"foobar", "xfoobar", "\u00e9foobar", "foo"}},
      {"\\n?$x|y", {"y", "\nx"}},
      // Word tests, dropped, next to word and other characters.
      {"(?<!\\w)foo|x(?!\\w)", {"foo", "afoo", ".foo", "\u00e9foo", "x", "xa", "x.", "x\u00e9"}},
      {"(?<!\\w)-b|\\.(?!\\w)", {"-b", "a-b", "--b", "a.", ".a", "..", "\u00e9-b"}},
      {"(?<!\\w)[.a]b|\\s*(?<!\\w)(?:if|for)(?!\\w)",
       {".b", "ab", "xab", " if", "xif", "for(", "ifx"}},
      // The U+FFFF stand-in for an anchor that may not match.
      {"(?:\\\uffff|^)x", {"x", "ax", "\uffffx"}},
      // Case-insensitive groups, as a group and as the rest of the enclosing group.
      {"(?i:ab)c|x(?i)yz|q", {"ABc", "aBC", "xYZ", "XYZ", "q", "\u00e9AbC"}},
      {"a(?i:b(?-i:c)d)", {"aBcD", "aBCD", "abcd"}},
      // Under case-insensitivity a class of characters beyond ASCII takes the ASCII letters
      // they fold to (the Kelvin sign "k", the long s "s"), which a filter for ASCII lines keeps.
      {"(?i)[\\x{212A}\\x{17F}]x", {"kx", "Sx", "ax"}},
      {"(?i:\\x{212A}|[\\x{17F}])", {"k", "K", "s", "x"}},
      // Characters beyond ASCII in a filter for ASCII lines: never there, which the filter says.
      {"\u00e9|[\\x{100}-\\x{10FFFF}]a|.b|[^a]c", {"\u00e9", "ab", "bc", "ac", "xa"}},
      // \G holds only where the search starts.
      {"\\Gab|cd", {"ab", "xab", "cd", "abcd"}},
      // Escaped punctuation and characters beyond ASCII.
      {"\\/\\*\\.\\\u00e9", {"/*.\u00e9", "/*.e"}},
  };
  RegexCache cache(false, 0);
  SearchContext unfiltered;
  unfiltered.set_prefilters(false);
  for (const Case& test : cases) {
    std::uint64_t checked = 0;
    ASSERT_NE(cache.get(test.pattern)->compiled(), nullptr) << test.pattern;
    EXPECT_TRUE(cache.get(test.pattern)->start_filter() != nullptr) << test.pattern;
    for (const std::string& subject : test.subjects)
      expect_filter_holds_match_starts(cache, unfiltered, test.pattern, subject, checked);
    EXPECT_GT(checked, 0u) << test.pattern << " matches none of its lines";
  }
  expect_matches_as_written(cases);
}

// Oniguruma compiles a pattern on the first search that needs it: one its required bytes rule out
// on every line is never compiled, one that does not compile is logged once and never matches,
// and the scanner's other patterns match as ever.
TEST(SearchFiltersTest, PatternsAreCompiledOnTheirFirstSearch) {
  records_testing::LogCapture log;
  RegexCache cache;
  const CompiledRegex* broken = cache.get("b\\k<nowhere>");
  const CompiledRegex* broken_elsewhere = cache.get("zz\\k<nowhere>");
  const CompiledRegex* good = cache.get("b+");
  Scanner scanner{{broken, broken_elsewhere, good}, {1, 2, 3}};
  index_requirements(scanner);
  SearchContext search;
  const std::string line = "xx bbb bb\n";
  search.set_subject(line.data(), static_cast<int>(line.size()));
  ScanMatch match;
  for (int position : {0, 6, 7}) {
    ASSERT_EQ(search.find(scanner, position, match), ScanStatus::Matched) << position;
    EXPECT_EQ(match.id, 3);
    EXPECT_EQ(match.captures[0].start, position == 0 ? 3 : 7);
  }
  EXPECT_TRUE(broken->inert());
  EXPECT_FALSE(broken_elsewhere->inert());  // never searched: its "zz" is not on the line
  auto reported = [&](std::string_view source) {
    return std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string& line) {
      return line.find("does not compile") != std::string::npos &&
             line.find(source) != std::string::npos;
    });
  };
  EXPECT_EQ(reported("b\\k<nowhere>"), 1);
  EXPECT_EQ(reported("zz\\k<nowhere>"), 0);
  EXPECT_EQ(broken_elsewhere->compiled(), nullptr);
  EXPECT_EQ(reported("zz\\k<nowhere>"), 1);
}

// A filter's two supersets are compiled when a search first needs each: whichever comes first,
// ASCII lines keep the word boundaries (here the first start is the whole word) and other lines
// do without, from any number of threads at once.
TEST(SearchFiltersTest, StartFilterSupersetsAreMadeOnFirstNeedForEitherText) {
  const std::string ascii_line = "xfoo foo";
  const std::string other_line = "\u00e9xfoo foo";
  for (bool ascii_first : {true, false}) {
    std::unique_ptr<StartFilter> filter = StartFilter::make("\\bfoo\\b");
    ASSERT_NE(filter, nullptr);
    auto check = [&](bool ascii) {
      if (ascii)
        EXPECT_EQ(filter->next_start(ascii_line, 0, true), 5);
      else
        EXPECT_EQ(filter->next_start(other_line, 0, false), 3);
    };
    check(ascii_first);
    check(!ascii_first);
    check(ascii_first);
  }
  std::unique_ptr<StartFilter> shared = StartFilter::make("\\bfoo\\b");
  std::vector<std::thread> threads;
  std::vector<int> starts(8, -3);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      starts[i] = i % 2 == 0 ? shared->next_start(ascii_line, 0, true)
                             : shared->next_start(other_line, 0, false);
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(starts[i], i % 2 == 0 ? 5 : 3) << i;
  // A superset RE2 does not take tells nothing, on either text: the search is Oniguruma's own.
  std::unique_ptr<StartFilter> rejected = StartFilter::make("a{1,0}bc");
  ASSERT_NE(rejected, nullptr);
  EXPECT_EQ(rejected->next_start(ascii_line, 0, true), StartFilter::kCannotTell);
  EXPECT_EQ(rejected->next_start(other_line, 0, false), StartFilter::kCannotTell);
}

// What the filter cannot read, or a widened pattern that would match everywhere, gives none; the
// search is then Oniguruma's own.
TEST(SearchFiltersTest, StartFiltersAreLeftOutWhereTheyCannotBeRead) {
  for (const char* pattern :
       {"(?x) a b", "a\\Kb", "(?~abc)", "(?(1)a|b)", "a*", "\\b", "\\G", "x?|y", "\\xffa",
        "a(?#c)*", "\\yab", "\\Ra", "\\Xa", "[a-\\w]", "[\\1]", "(a", "a)", "[ab", "\\"}) {
    EXPECT_EQ(StartFilter::make(pattern), nullptr) << pattern;
  }
  // Case-insensitive groups are read for ASCII text only, and only when no character of the
  // pattern could fold to an ASCII one.
  for (const char* pattern : {"(?i)abc", "(?i:a)b"}) {
    EXPECT_EQ(superset_pattern(pattern), std::nullopt) << pattern;
    EXPECT_NE(superset_pattern(pattern, true), std::nullopt) << pattern;
  }
  EXPECT_EQ(superset_pattern("(?i:\u212a)", true), std::nullopt);
  EXPECT_EQ(superset_pattern("(?i:ss)|\u00df", true), std::nullopt);
  // The C++ grammar's costliest searches are filtered.
  const GrammarSet& grammars = builtin_grammar_set();
  const nlohmann::ordered_json& cpp = *grammars.raw(*grammars.find_by_extension("cpp"));
  for (const char* rule : {"simple_constructor_call", "constructor_bracket_call"})
    EXPECT_NE(StartFilter::make(cpp["repository"][rule]["match"].get<std::string>()), nullptr)
        << rule;
}

}  // namespace
}  // namespace zarovadav2::highlight::search
