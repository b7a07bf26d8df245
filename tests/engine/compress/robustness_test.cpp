#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compress/content_transformation.hpp"
#include "compress/line_compaction.hpp"
#include "compress/semantic.hpp"

namespace condensa {
namespace {

constexpr CompressionLevel kAllLevels[] = {CompressionLevel::None,     CompressionLevel::Minimal,
                                           CompressionLevel::Balanced, CompressionLevel::Aggressive,
                                           CompressionLevel::Extreme,  CompressionLevel::Focused,
                                           CompressionLevel::Semantic};
constexpr std::string_view kLanguages[] = {"c",   "python", "html", "css",
                                           "sql", "lua",    "rust", "other"};

// Bytes drawn mostly from the characters the filters react to, so that markers, quotes, line
// breaks, NUL and broken UTF-8 sequences meet in every combination.
std::string random_bytes(std::uint32_t seed, std::size_t size) {
  static constexpr char kAlphabet[] =
      "/*-#<!->[]:+0123\n\r\n \t\"'\\. ab\x80\xBF\xC2\xA0\xE2\x80\xE3\xF0\xFF";
  std::string text(size, '\0');
  std::uint32_t state = seed;
  for (char& c : text) {
    state = state * 1664525u + 1013904223u;
    const std::uint32_t pick = (state >> 16) % (sizeof kAlphabet + 8);
    c = pick < sizeof kAlphabet - 1 ? kAlphabet[pick] : static_cast<char>(state >> 24);
  }
  return text;
}

void check_invariants(const std::string& text) {
  const std::string compacted = compact_lines(text);
  EXPECT_EQ(compacted.find("\n\n"), std::string::npos);
  EXPECT_TRUE(compacted.empty() || compacted.back() != '\n');
  for (std::string_view language : kLanguages) {
    const std::string stripped = remove_comments(text, comment_syntax_for_language(language));
    EXPECT_TRUE(stripped.empty() || stripped.back() == '\n');
    for (CompressionLevel level : kAllLevels) {
      if (level == CompressionLevel::Semantic && language != "c")
        continue;
      (void)compress_content_for_language(text, language, level);
    }
  }
  (void)compress_content_for_language(text, std::nullopt, CompressionLevel::Balanced);
}

TEST(Robustness, AnyBytesAtEveryLevel) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    const std::string text = random_bytes(seed, seed * 17 % 4000);
    check_invariants(text);
  }
}

TEST(Robustness, SlicesOfContinuationBytesStillAdvance) {
  const std::string text = std::string(2500, '\x80') + ". \n\nend";
  const std::vector<ContentChunk> chunks = split_into_chunks(text);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].end, 2000u);
  EXPECT_EQ(chunks[1].end, text.size());
}

TEST(Robustness, NulBytesAreOrdinaryCharacters) {
  const std::string text("a\0b\n\n\0\n", 7);
  EXPECT_EQ(compact_lines(text), std::string("a\0b\n\0", 5));
  EXPECT_EQ(remove_comments(std::string("x\0// c\n", 7), comment_syntax_for_language("c")),
            std::string("x\0\n", 3));
}

TEST(Robustness, OddPathsStillCompress) {
  const std::string text = "x = 1 // c\n";
  for (const std::string& path :
       {std::string("a\0.py", 5), std::string("\xFF\xFE.py"), std::string(""), std::string("dir/"),
        std::string("../x.c"), std::string(5000, '/')}) {
    EXPECT_FALSE(compress_content(path, text, CompressionLevel::Balanced).empty());
  }
}

TEST(Robustness, LongLinesAreHandled) {
  std::string line;
  while (line.size() < (1u << 20))
    line += "s=\"http://a//b\";/*c*/x='//';//d ";
  for (CompressionLevel level : kAllLevels) {
    EXPECT_FALSE(
        compress_content_for_language(line, std::string_view("javascript"), level).empty());
  }
}

}  // namespace
}  // namespace condensa
