#include "compress/semantic.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace condensa {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

// A paragraph of at least 100 bytes that repeats nothing.
std::string paragraph(char tag) {
  std::string text = "Paragraph ";
  text += tag;
  text += " tells its own story";
  for (int i = 0; text.size() < 120; ++i)
    text += " w" + std::to_string(i) + tag;
  return text;
}

// Letters from a fixed generator: no spaces, no line breaks, nothing repeated at its start.
std::string letters(std::size_t size) {
  std::string text(size, 'a');
  std::uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>('a' + (state >> 24) % 26);
  }
  return text;
}

TEST(SemanticCompress, ShortTextsStayUnchanged) {
  EXPECT_EQ(semantic_compress(""), "");
  EXPECT_EQ(semantic_compress("a"), "a");
  EXPECT_EQ(semantic_compress("abcd efgh"), "abcd efgh");
}

TEST(SemanticCompress, TextWithoutChunkIsTruncatedNearHalf) {
  EXPECT_EQ(semantic_compress("aaaa bbbb cccc"),
            "aaaa\n/* ... truncated to 50% (4 of 14 chars) ... */");
}

TEST(SemanticCompress, RepeatedPrefixIsFolded) {
  const std::string pattern = repeat("ab", 150);
  const std::string note = "ababababab\n/* ... pattern repeated 150 times (showing 5) ... */";
  EXPECT_EQ(semantic_compress(pattern), note);
  EXPECT_EQ(semantic_compress(pattern + "\n"), note + "\n");
}

TEST(SemanticCompress, RepeatedPrefixKeepsTheTrimmedRemainder) {
  EXPECT_EQ(semantic_compress(repeat("abc", 70) + "\n  tail text  \n"),
            "abcabcabcabcabc\n/* ... pattern repeated 70 times (showing 5) ... */\ntail text");
}

TEST(SemanticCompress, PrefixCopiesShownAreHalfTheRepetitionsRoundedUp) {
  std::string pattern;
  for (int i = 0; i < 70; ++i)
    pattern += static_cast<char>(33 + i);
  EXPECT_EQ(semantic_compress(repeat(pattern, 3) + "\nEND"),
            repeat(pattern, 2) + "\n/* ... pattern repeated 3 times (showing 2) ... */\nEND");
}

TEST(SemanticCompress, PrefixCoverageOfExactlyEightyPerCentFolds) {
  const std::string tail(49, 'z');
  EXPECT_EQ(
      semantic_compress(repeat("0123456789", 20) + "\n" + tail),
      repeat("0123456789", 5) + "\n/* ... pattern repeated 20 times (showing 5) ... */\n" + tail);
}

TEST(SemanticCompress, WhiteSpacePrefixesAreNotFolded) {
  EXPECT_EQ(semantic_compress(std::string(250, ' ') + "x"),
            "\n/* ... truncated to 50% (124 of 251 chars) ... */");
  EXPECT_EQ(semantic_compress(repeat(" x", 120)),
            " x x x x x\n/* ... pattern repeated 120 times (showing 5) ... */");
}

TEST(SemanticCompress, DominantLineIsFoldedOncePerRun) {
  const std::string line(100, 'L');
  const std::string text = "start\n" + repeat(line + "\n", 4) + "end";
  EXPECT_EQ(semantic_compress(text),
            "start\n" + line + "\n/* ... above line repeated 4 times ... */\nend");
}

TEST(SemanticCompress, LineFoldingDropsLeadingEmptyLinesAndNotesOnlyRuns) {
  const std::string same = "same line here\n";
  const std::string text = "\n\nheader\n" + repeat(same, 20) + "other\n" + same;
  EXPECT_EQ(
      semantic_compress(text),
      "header\nsame line here\n/* ... above line repeated 20 times ... */\nother\nsame line here");
}

TEST(SemanticCompress, LineFoldingThatDoesNotHalveIsDiscarded) {
  const std::string a(100, 'a');
  const std::string b(100, 'b');
  EXPECT_EQ(semantic_compress("x\n" + a + "\nx\n" + b + "\nx\n"),
            "x\n" + a + "\n/* ... truncated to 50% (102 of 208 chars) ... */");
}

TEST(SemanticCompress, EvenChunkCountKeepsEverySecondChunk) {
  const std::string text =
      paragraph('A') + "\n\n" + paragraph('B') + "\n\n" + paragraph('C') + "\n\n" + paragraph('D');
  EXPECT_EQ(semantic_compress(text), paragraph('A') + "\n\n" + paragraph('C') +
                                         "\n\n/* ... 2 chunks compressed (50% of original) ... */");
}

TEST(SemanticCompress, OddChunkCountKeepsTheFirstChunks) {
  const std::string text = paragraph('A') + "\n\n" + paragraph('B') + "\n\n" + paragraph('C');
  EXPECT_EQ(semantic_compress(text), paragraph('A') + "\n\n" + paragraph('B') +
                                         "\n\n/* ... 1 chunks compressed (67% of original) ... */");
}

TEST(SemanticCompress, OverlongParagraphIsDroppedWithoutBeingCounted) {
  const std::string text =
      paragraph('A') + "\n\n" + letters(2500) + "\n\n" + paragraph('C') + "\n\n" + paragraph('D');
  EXPECT_EQ(semantic_compress(text), paragraph('A') + "\n\n" + paragraph('C') +
                                         "\n\n/* ... 1 chunks compressed (67% of original) ... */");
}

TEST(SemanticCompress, ShortParagraphsGrowIntoTheNextChunk) {
  const std::string text = "short\n\n" + paragraph('A') + "\n\n" + paragraph('B');
  const std::vector<ContentChunk> chunks = split_into_chunks(text);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].text, "short\n\n" + paragraph('A'));
  EXPECT_EQ(chunks[0].start, 0u);
  EXPECT_EQ(chunks[1].text, paragraph('B'));
  EXPECT_EQ(chunks[1].start, text.size() - paragraph('B').size());
  EXPECT_EQ(chunks[1].end, text.size());
}

TEST(SemanticCompress, SingleShortChunkIsTruncatedAtASpace) {
  const std::string word = "abcdefghi ";
  EXPECT_EQ(semantic_compress(repeat(word, 15)),
            "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi"
            "\n/* ... truncated to 50% (69 of 150 chars) ... */");
}

TEST(SemanticCompress, FixedSlicesEndOnCharacterBoundaries) {
  std::string wide;
  for (char32_t c = 0x4E00; c < 0x4E00 + 833; ++c) {
    wide += static_cast<char>(0xE0 | (c >> 12));
    wide += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    wide += static_cast<char>(0x80 | (c & 0x3F));
  }
  const std::string text = wide + "x. \n\nend";
  const std::vector<ContentChunk> chunks = split_into_chunks(text);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].end, 1998u);
  EXPECT_EQ(semantic_compress(text),
            wide.substr(0, 1998) + "\n\n/* ... 1 chunks compressed (50% of original) ... */");
}

TEST(SemanticCompress, SentencesSplitAfterTheFullStop) {
  const std::string first = "The first sentence runs on" + repeat(" and on", 12) + ".";
  const std::string second = "The second one is short.";
  const std::string third =
      "Then a third sentence follows that is long enough" + repeat(" again", 10) + ".";
  const std::string rest = letters(2100) + "\n\nx";
  const std::vector<ContentChunk> chunks =
      split_into_chunks(first + " " + second + " " + third + " " + rest);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].text, first);
  EXPECT_EQ(chunks[1].text, second + " " + third);
  EXPECT_EQ(chunks[2].text, rest);
}

// Half of 33554435 in single precision is 16777218, one more than integer division gives.
TEST(SemanticCompress, TruncationLimitIsHalvedInSinglePrecision) {
  const std::string text = letters(33554435);
  const std::string out = semantic_compress(text);
  const std::string note = "\n/* ... truncated to 50% (16777218 of 33554435 chars) ... */";
  ASSERT_EQ(out.size(), 16777218u + note.size());
  EXPECT_EQ(out.compare(0, 16777218, text, 0, 16777218), 0);
  EXPECT_EQ(out.substr(16777218), note);
}

}  // namespace
}  // namespace condensa
