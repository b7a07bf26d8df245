// User rules are searched together to find which of them can match a line; this checks the
// matches against running every user rule on every line, on generated pattern sets and texts.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "condensa/secrets.hpp"
#include "security/unicode_text.hpp"

namespace {

using Match = std::tuple<std::uint32_t, std::size_t, std::size_t>;  // line, start, end

std::vector<Match> one_by_one(const std::vector<std::shared_ptr<const condensa::Pattern>>& rules,
                              const std::string& text) {
  std::vector<Match> matches;
  std::uint32_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t feed = text.find('\n', start);
    const bool has_feed = feed != std::string::npos;
    if (!has_feed)
      feed = text.size();
    std::string_view line(text.data() + start, feed - start);
    if (has_feed && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    ++number;
    const std::size_t offset = start;
    start = feed + 1;
    const std::string_view trimmed = condensa::unicode_text::trim_white_space(line);
    if (condensa::is_comment_line(trimmed) || condensa::is_example_or_placeholder_line(trimmed))
      continue;
    for (const auto& rule : rules) {
      rule->for_each_match(line, [&](condensa::MatchSpan span) {
        matches.emplace_back(number, offset + span.start, offset + span.end);
      });
    }
  }
  return matches;
}

std::vector<Match> combined(const condensa::SecretScanner& scanner, const std::string& text) {
  std::vector<Match> matches;
  scanner.for_each_match(text, condensa::CommentLines::Skip, [&](const condensa::SecretMatch& m) {
    if (m.user_rule)
      matches.emplace_back(m.line, m.start, m.end);
  });
  return matches;
}

// Pieces of patterns: literals, classes, white-space escapes, anchors, boundaries, alternations,
// case-insensitivity, parts that match the empty text.
const std::vector<std::string> kPieces = {
    "ab",     "k3",   "[a-c]", "[0-9]{2,4}", "\\s", "\\S+", "^",      "$",   "\\b",
    "(?i)ZQ", "x*",   ".",     "(?:ab|cd)",  "\\d", "q",    "[^a ]+", "\\B", "\\Ak",
    "[\\s]z", "z\\z", "\\$",   "[$^]",       "é",   "(a)",  "b?",     " ",   "[A-Z]{2}",
};

std::string random_pattern(std::mt19937& random) {
  std::string pattern;
  const int count = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < count; ++i)
    pattern += kPieces[random() % kPieces.size()];
  return pattern;
}

std::string random_text(std::mt19937& random) {
  const std::string alphabet = "abcdkqxzZQ3019 \t$é";
  const std::vector<std::string> openings = {"", "", "", "# ", "example ", "  ", "*"};
  std::string text;
  const int lines = 200 + static_cast<int>(random() % 200);
  for (int i = 0; i < lines; ++i) {
    text += openings[random() % openings.size()];
    // Now and then a line longer than a search block.
    const std::size_t length = random() % 80 == 0 ? 5000 : random() % 60;
    for (std::size_t c = 0; c < length; ++c) {
      const std::size_t pick = random() % alphabet.size();
      text += alphabet[pick];
      if (static_cast<unsigned char>(alphabet[pick]) == 0xC3)  // keep the two-byte letter whole
        text += alphabet[pick + 1];
    }
    text += random() % 4 == 0 ? "\r\n" : "\n";
  }
  if (random() % 2 == 0)
    text.pop_back();
  return text;
}

// A scanner with `count` user rules from `next_pattern` (those that do not compile are passed
// over), and the rules.
std::pair<condensa::SecretScanner, std::vector<std::shared_ptr<const condensa::Pattern>>>
scanner_with_rules(int count, const std::function<std::string()>& next_pattern) {
  condensa::SecretScanner scanner;
  std::vector<std::shared_ptr<const condensa::Pattern>> rules;
  while (static_cast<int>(rules.size()) < count) {
    auto compiled = condensa::compile_custom_pattern(next_pattern());
    if (!compiled)
      continue;
    rules.push_back(compiled);
    scanner.add_custom_rule(compiled);
  }
  return {scanner, rules};
}

TEST(UserRuleSet, SameMatchesAsRunningEveryUserRuleOnEveryLine) {
  std::mt19937 random(20261216);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const auto [scanner, rules] =
        scanner_with_rules(round % 3 == 0 ? 3 : 80, [&] { return random_pattern(random); });
    for (int t = 0; t < 2; ++t) {
      const std::string text = random_text(random);
      const std::vector<Match> expected = one_by_one(rules, text);
      EXPECT_EQ(combined(scanner, text), expected);
      // A copy of the scanner gives the same, and so does a scan from another thread.
      const condensa::SecretScanner copy = scanner;
      std::vector<Match> from_thread;
      std::thread([&] { from_thread = combined(copy, text); }).join();
      EXPECT_EQ(from_thread, expected);
    }
  }
}

// Rules that start with a literal text (as token formats do) are found by a literal search; these
// pieces start such rules, in either letter case, with small classes and escaped punctuation, and
// the texts hold them, their other-case forms and letters beyond ASCII that match ASCII letters
// case-insensitively (the Kelvin sign, the long s).
const std::vector<std::string> kLiteralStarts = {
    "tok_", "(?i)SeC", "ab[_-]", "[Kk]ey", "k3\\.", "(?i)kss", "\\bzq", "^abc", "qq+", "sec?k",
};

std::string literal_pattern(std::mt19937& random) {
  std::string pattern = kLiteralStarts[random() % kLiteralStarts.size()];
  const int count = static_cast<int>(random() % 3);
  for (int i = 0; i < count; ++i)
    pattern += kPieces[random() % kPieces.size()];
  return pattern;
}

std::string literal_text(std::mt19937& random) {
  const std::vector<std::string> words = {
      "tok_",       "TOK_", "sec", "SEC",     "sEc", "ab_", "ab-",
      "key",        "Key",  "KEY", "k3.",     "k3",  "kss", "\xe2\x84\xaass",
      "k\xc5\xbfs", "zq",   "abc", "qqq",     " ",   " ",   "\t",
      "z",          "x",    "3",   "\xc3\xa9"};
  std::string text;
  const int lines = 200 + static_cast<int>(random() % 200);
  for (int i = 0; i < lines; ++i) {
    const int count = static_cast<int>(random() % 12);
    for (int w = 0; w < count; ++w)
      text += words[random() % words.size()];
    text += random() % 4 == 0 ? "\r\n" : "\n";
  }
  return text;
}

TEST(UserRuleSet, RulesWithALiteralStartMatchAsRunOnEveryLine) {
  std::mt19937 random(20261217);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const auto [scanner, rules] = scanner_with_rules(round % 3 == 0 ? 2 : 60, [&] {
      return random() % 5 == 0 ? random_pattern(random) : literal_pattern(random);
    });
    for (int t = 0; t < 3; ++t) {
      const std::string text = literal_text(random);
      EXPECT_EQ(combined(scanner, text), one_by_one(rules, text));
    }
  }
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 63));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 63));
    s += static_cast<char>(0x80 | ((c >> 6) & 63));
  }
  s += static_cast<char>(0x80 | (c & 63));
  return s;
}

// The literal search compares ASCII letter case and looks again only where these two letters are.
TEST(UserRuleSet, OnlyTheLongSAndTheKelvinSignMatchPrintableAsciiIgnoringCase) {
  const auto ascii = condensa::compile_custom_pattern("(?i)^[ -~]$");
  ASSERT_TRUE(ascii);
  std::vector<char32_t> matching;
  for (char32_t c = 0x80; c < 0x110000; ++c) {
    if ((c < 0xD800 || c > 0xDFFF) && ascii->matches_anywhere(utf8(c)))
      matching.push_back(c);
  }
  EXPECT_EQ(matching, (std::vector<char32_t>{0x17F, 0x212A}));
}

TEST(UserRuleSet, RulesAddedAfterAScanTakePart) {
  condensa::SecretScanner scanner;
  ASSERT_TRUE(scanner.add_custom_pattern("abc"));
  EXPECT_EQ(combined(scanner, "abc def\n").size(), 1u);
  ASSERT_TRUE(scanner.add_custom_pattern("def"));
  EXPECT_EQ(combined(scanner, "abc def\n"), (std::vector<Match>{{1, 0, 3}, {1, 4, 7}}));
}

}  // namespace
