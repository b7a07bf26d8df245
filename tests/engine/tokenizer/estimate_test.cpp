/*
 * Pins the token estimate for each model number with hand-worked figures. Text is first reduced to
 * byte counts by text_stats, then estimate_tokens turns those counts and a model into a rounded-up
 * number of tokens, so some tests fill in TextStats directly to reach lengths no test string could
 * have. The last test checks when count_tokens falls back to the same estimate.
 */
#include <gtest/gtest.h>

#include <string>

#include "tokenizer/model_profile.hpp"
#include "tokenizer/text_stats.hpp"
#include "tokenizer/token_count.hpp"

namespace condensa {
namespace {

std::uint32_t estimate(std::string_view text, int model) {
  return estimate_tokens(text_stats(text), TokenModel(model));
}

TEST(TextStats, CountsBytesOfEachKind) {
  const TextStats stats = text_stats("a\tb c\r\nd!?\\_~\xC2\xA0");
  // U+00A0 takes two bytes in UTF-8, so 14 characters give a length of 15.
  EXPECT_EQ(stats.len, 15u);
  EXPECT_EQ(stats.whitespace, 2u);  // the tab and the space; CR and U+00A0 are not counted
  EXPECT_EQ(stats.newlines, 1u);
  EXPECT_EQ(stats.punctuation, 2u);  // '!' and '~'; not '?', '\\' or '_'
}

TEST(TextStats, PunctuationIsTheAsciiSetLessThreeBytes) {
  int counted = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    if (text_stats(text).punctuation == 1)
      ++counted;
  }
  // ASCII has 32 punctuation characters; less '?', '\\' and '_' that leaves 29.
  EXPECT_EQ(counted, 29);
  EXPECT_EQ(text_stats("?\\_").punctuation, 0u);
}

TEST(Estimate, SmallTextsAreAtLeastOneToken) {
  for (int model = 0; model < kTokenModelCount; ++model) {
    EXPECT_EQ(estimate("a", model), 1u) << model;
    // For model 14 the sum is negative, 4 / 4 - 4 * 0.3 = -0.2, so the floor of one token decides.
    EXPECT_EQ(estimate("    ", model), 1u) << model;
    EXPECT_EQ(estimate("", model), 1u) << model;
    // Zero for empty text comes from count_tokens; the estimate alone gives 1.
    EXPECT_EQ(count_tokens(Tokenizer{false, false}, "", TokenModel(model)), 0u) << model;
  }
}

TEST(Estimate, FiguresAndPunctuationTermPerModel) {
  EXPECT_EQ(estimate("ab,;", 5), 1u);
  EXPECT_EQ(estimate("ab,;", 14), 1u);
  EXPECT_EQ(estimate("ab,;", 16), 2u);
  EXPECT_EQ(estimate("ab,;", 18), 2u);

  const std::string letters(1000, 'x');
  for (int model = 0; model < kTokenModelCount; ++model) {
    std::uint32_t expected = 286;
    if (model <= 15)
      expected = 250;
    if (model == 16 || model == 17 || model == 19 || model == 21 || model == 25)
      expected = 271;
    EXPECT_EQ(estimate(letters, model), expected) << model;
  }
  // Only 18, 20, 21, 22, 23, 24 and 26 count punctuation.
  const std::string commas(370, ',');
  // 370 / 3.7 = 100; model 21 adds 370 * 0.3 = 111 for the commas.
  EXPECT_EQ(estimate(commas, 19), 100u);
  EXPECT_EQ(estimate(commas, 21), 211u);
}

TEST(Estimate, WhitespaceAndNewlineTerms) {
  // 40 / 4 - 10 * 0.3 + 5 * 0.5 = 9.5
  EXPECT_EQ(estimate(std::string(25, 'a') + std::string(10, ' ') + std::string(5, '\n'), 14), 10u);
  // Carriage returns count in the length only: 4 / 4 + 0.5 = 1.5
  EXPECT_EQ(estimate("\r\r\r\n", 14), 2u);
}

TEST(Estimate, SaturatesAtTheLargestCount) {
  TextStats stats;
  // 4294967040 is 2^32 - 256, the largest float below 2^32, so it must come through unclamped.
  stats.len = 4294967040ull * 4;
  EXPECT_EQ(estimate_tokens(stats, TokenModel{14}), 4294967040u);
  stats.len = 1ull << 34;
  // 2^34 / 4 = 2^32, one more than the result type holds.
  EXPECT_EQ(estimate_tokens(stats, TokenModel{14}), 4294967295u);
  stats.len = 1ull << 60;
  EXPECT_EQ(estimate_tokens(stats, TokenModel{18}), 4294967295u);
}

TEST(Estimate, RoundsAfterEverySingleFloatOperation) {
  // Fused multiply-adds would give one more token on these statistics.
  EXPECT_EQ(estimate_tokens(TextStats{10073, 3693, 1606, 3143}, TokenModel{18}), 3516u);
  // 8470 / 3.5 - 2883 * 0.3 + 2018 * 0.5 + 2683 * 0.3 is exactly 3369, so the slightest excess
  // would round up to 3370.
  EXPECT_EQ(estimate_tokens(TextStats{8470, 2883, 2018, 2683}, TokenModel{18}), 3369u);
}

TEST(Estimate, ExactOffOrEstimateOnlyModelsUseTheEstimate) {
  const std::string text = "int main() { return 0; }\n";
  for (int model = 0; model < kTokenModelCount; ++model)
    EXPECT_EQ(count_tokens(Tokenizer{false, false}, text, TokenModel(model)),
              estimate(text, model));
  // From model 18 on, asking for exact counts changes nothing.
  for (int model = 18; model < kTokenModelCount; ++model)
    EXPECT_EQ(count_tokens(Tokenizer{true, false}, text, TokenModel(model)), estimate(text, model));
}

}  // namespace
}  // namespace condensa
