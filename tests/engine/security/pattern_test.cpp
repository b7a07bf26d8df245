#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "condensa/secrets.hpp"

namespace condensa {
namespace {

using Spans = std::vector<std::vector<std::size_t>>;

// The offsets of every match and group a visitor is given.
class Collected {
 public:
  explicit Collected(const Pattern& pattern) : groups_(pattern.group_count()) {}
  Pattern::MatchVisitor visitor() {
    return [this](const MatchSpan* groups) {
      std::vector<std::size_t> offsets;
      for (int g = 0; g <= groups_; ++g) {
        offsets.push_back(groups[g].start);
        offsets.push_back(groups[g].end);
      }
      spans_.push_back(offsets);
    };
  }
  const Spans& spans() const { return spans_; }

 private:
  int groups_;
  Spans spans_;
};

Spans every_match(const Pattern& pattern, std::string_view text) {
  Collected found(pattern);
  pattern.for_each_match(text, pattern.group_count(), found.visitor());
  return found.spans();
}

Spans matches_starting_at(const Pattern& pattern, std::string_view text,
                          const std::vector<std::size_t>& starts) {
  Collected found(pattern);
  pattern.for_each_match_starting_at(text, starts, pattern.group_count(), found.visitor());
  return found.spans();
}

// Tried at every code point, the anchored search must find exactly what the search over the whole
// text finds: the same leftmost-first matches and groups, the same handling of word boundaries
// (the engine's and the Unicode ones tested after a match) and of empty matches.
TEST(PatternStartingAt, EveryCodePointGivesTheWholeSearch) {
  const struct {
    const char* pattern;
    WordBoundaries boundaries;
  } patterns[] = {
      {"\\b(ab|abc)([0-9]*)\\b", {}},
      {"(?:ab|b)c+", {}},
      {"a*", {}},
      {"x?", {true, false}},
      {"[A-Za-z]+_KEY\\s*[:=]\\s*([A-Za-z0-9]{3,})", {true, false}},
      {"k_(live|test)_[a-z]{2,}", {true, true}},
  };
  const std::string pieces[] = {"ab",           "abc",     "c",  "bc", "_KEY", " = ", ":",
                                "k_live_",      "k_test_", "xy", "12", " ",    "\n",  "é",
                                "\xE4\xB8\xAD", "a",       "x"};
  std::mt19937 random(7);
  for (const auto& entry : patterns) {
    std::string error;
    const auto pattern = Pattern::compile(entry.pattern, entry.boundaries, error);
    ASSERT_TRUE(pattern) << error;
    for (int round = 0; round < 400; ++round) {
      std::string text;
      const int count = static_cast<int>(random() % 12);
      for (int i = 0; i < count; ++i)
        text += pieces[random() % std::size(pieces)];
      std::vector<std::size_t> every_offset;
      for (std::size_t i = 0; i <= text.size(); ++i) {
        // A search over UTF-8 text starts matches only where code points start.
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
          every_offset.push_back(i);
      }
      SCOPED_TRACE(std::string(entry.pattern) + " on '" + text + "'");
      EXPECT_EQ(matches_starting_at(*pattern, text, every_offset), every_match(*pattern, text));
    }
  }
}

TEST(PatternStartingAt, OnlyTheGivenStartsAreTried) {
  std::string error;
  const auto pattern = Pattern::compile("ab+", {}, error);
  ASSERT_TRUE(pattern) << error;
  const std::string text = "ab abbb ab";
  EXPECT_EQ(matches_starting_at(*pattern, text, {3}), (Spans{{3, 7}}));
  // A start inside a match already reported is passed over, as the whole search goes on at its end.
  EXPECT_EQ(matches_starting_at(*pattern, text, {0, 1, 3, 4, 8, 11}),
            (Spans{{0, 2}, {3, 7}, {8, 10}}));
  EXPECT_TRUE(matches_starting_at(*pattern, text, {}).empty());
}

}  // namespace
}  // namespace condensa
