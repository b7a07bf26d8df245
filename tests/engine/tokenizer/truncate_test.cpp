/*
 * Checks that cutting a text to a token budget gives a prefix that fits, does not split a
 * character and, when the found prefix holds a space or line feed, ends just after one. Budgets
 * are tried with real encodings and with estimates, whose fixed bytes per token make exact sizes
 * predictable. The FindCutPoint tests cover a separate function that takes a byte limit and
 * returns the offset of the delimiter itself, so its cut leaves the delimiter out.
 */
#include <gtest/gtest.h>

#include <string>

#include "tokenizer/token_count.hpp"
#include "tokenizer/truncate.hpp"

namespace condensa {
namespace {

// The first flag asks for exact counts; model 18 is estimated even so.
const Tokenizer kExact{true, true};
const Tokenizer kEstimate{false, true};

TEST(Truncate, TextWithinTheBudgetComesBackWhole) {
  const std::string text = "fits in the budget";
  const std::string_view result = truncate_to_tokens(kExact, text, TokenModel{5}, 100);
  // The same pointer shows that the result is a view into the caller's text, not a copy.
  EXPECT_EQ(result.data(), text.data());
  EXPECT_EQ(result.size(), text.size());
  EXPECT_EQ(truncate_to_tokens(kExact, "", TokenModel{5}, 0), "");
}

TEST(Truncate, BudgetZeroGivesTheEmptyPrefix) {
  EXPECT_EQ(truncate_to_tokens(kExact, "some text", TokenModel{5}, 0), "");
  EXPECT_EQ(truncate_to_tokens(kEstimate, "x", TokenModel{18}, 0), "");
}

TEST(Truncate, EstimatedBudgetOfOneOnLettersOnly) {
  const std::string letters(100, 'q');
  // One estimated token covers 4 letters for models 5 and 14, but 3 for model 18.
  EXPECT_EQ(truncate_to_tokens(kEstimate, letters, TokenModel{5}, 1).size(), 4u);
  EXPECT_EQ(truncate_to_tokens(kEstimate, letters, TokenModel{14}, 1).size(), 4u);
  EXPECT_EQ(truncate_to_tokens(kExact, letters, TokenModel{18}, 1).size(), 3u);
}

TEST(Truncate, CutsBackToTheLastLineFeedOrSpace) {
  const std::string text = "alpha beta\ngamma delta epsilon zeta eta theta iota kappa lambda";
  EXPECT_EQ(truncate_to_tokens(kExact, text, TokenModel{5}, 1), "alpha");  // no delimiter in it
  // Stops one below the full count: with the full budget the text comes back whole and ends in a
  // letter.
  for (std::uint32_t budget = 2; budget < count_tokens(kExact, text, TokenModel{5}); ++budget) {
    const std::string_view result = truncate_to_tokens(kExact, text, TokenModel{5}, budget);
    ASSERT_FALSE(result.empty()) << budget;
    EXPECT_TRUE(result.back() == ' ' || result.back() == '\n') << budget;
    EXPECT_LE(count_tokens(kExact, result, TokenModel{5}), budget);
  }
  // A prefix whose only space is its first byte shrinks to that byte.
  EXPECT_EQ(truncate_to_tokens(kEstimate, " abcdefghijklmnopqrstuvwxyz", TokenModel{14}, 2), " ");
}

TEST(Truncate, NeverCutsInsideACharacter) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "\xF0\x9F\x98\x80";
  for (std::uint32_t budget : {1u, 2u, 5u, 17u, 60u, 150u}) {
    for (const Tokenizer& tokenizer : {kExact, kEstimate}) {
      const std::string_view result = truncate_to_tokens(tokenizer, text, TokenModel{14}, budget);
      // The character is 4 bytes long, so a remainder would mean that one was split.
      EXPECT_EQ(result.size() % 4, 0u) << budget;
      EXPECT_FALSE(result.empty()) << budget;
    }
  }
}

TEST(Truncate, PrefixWithoutDelimitersIsKeptAsFound) {
  const std::string text(400, 'z');
  const std::string_view result = truncate_to_tokens(kEstimate, text, TokenModel{14}, 10);
  // 10 tokens of 4 letters each; with no delimiter to go back to, the whole prefix stays.
  EXPECT_EQ(result.size(), 40u);
}

TEST(FindCutPoint, LimitsAndDelimiters) {
  EXPECT_EQ(find_cut_point("abc", 0), 0u);
  EXPECT_EQ(find_cut_point("abc", 3), 3u);
  EXPECT_EQ(find_cut_point("abc", 10), 3u);

  std::string text(100, 'x');
  text[40] = '\n';
  text[80] = ' ';
  EXPECT_EQ(find_cut_point(text, 90), 80u);  // the line feed is not past 45
  // 60 is past 45, half the limit, so it beats the space at 80 although that would keep 20 bytes
  // more.
  text[60] = '\n';
  EXPECT_EQ(find_cut_point(text, 90), 60u);  // a line feed in the second half wins
  EXPECT_EQ(find_cut_point(text, 50), 40u);  // past 25: the line feed at 40
  EXPECT_EQ(find_cut_point(std::string(100, 'x'), 70), 70u);
}

TEST(FindCutPoint, LimitInsideACharacterFallsToItsStart) {
  const std::string text = "ab\xE2\x82\xAC\xE2\x82\xAC";  // ab€€
  // The first euro sign takes bytes 2 to 4 and the second 5 to 7, so limits 3 and 4 fall back to
  // 2, and 6 falls back to 5.
  EXPECT_EQ(find_cut_point(text, 3), 2u);
  EXPECT_EQ(find_cut_point(text, 4), 2u);
  EXPECT_EQ(find_cut_point(text, 6), 5u);
  EXPECT_EQ(find_cut_point("\xE2\x82\xAC", 1), 0u);
}

}  // namespace
}  // namespace condensa
