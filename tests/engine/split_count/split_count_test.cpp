#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tokenizer/split_count.hpp"
#include "tokenizer/text_hash.hpp"
#include "tokenizer/token_cache.hpp"
#include "tokenizer/token_count.hpp"

namespace condensa {
namespace {

// The repository's own sources, tests and scripts: about a megabyte of C++, CMake, shell, text.
std::string source_corpus() {
  std::string corpus;
  for (const char* folder : {"engine", "src", "tests", "scripts", "bench"}) {
    const std::filesystem::path root = std::filesystem::path(PARCELON_SOURCE_DIR) / folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || entry.file_size() > (1 << 20))
        continue;
      std::ifstream file(entry.path(), std::ios::binary);
      std::ostringstream content;
      content << file.rdbuf();
      corpus += content.str();
    }
  }
  return corpus;
}

// Texts whose pieces run across line feeds, around every kind of line start.
const char* const kAwkwardTexts[] = {
    "a */\n// b\n/* c */\n/d\n",
    "x;\n\n\n  y\n\t\tz\n}\n{\n",
    "word\r\nWord\n'sx\n's\n123\n4567\n",
    "\xc2\xa0\n\xe3\x80\x80x\nnon-\xe2\x80\xa8space\n\xc3\xa9t\xc3\xa9\nend",
    "trailing spaces   \n   \nlast line",
    "\n\n\nA\nB\n",
    "x \xc2\x85\n\xef\xbb\xbf#y \xc2\x85\nz\xef\xbb\xbf\n;\xc2\x85\n\xc2\x85 1\n",
};

struct Encoding {
  const char* name;
  const TokenEncoder& (*encoder)();
};

const Encoding kEncodings[] = {{"o200k", force_o200k_encoder}, {"cl100k", force_cl100k_encoder}};

TEST(SplitCount, PartsJoinToTheTextAndStartAtCutPoints) {
  const std::string corpus = source_corpus();
  for (std::size_t min_part : {std::size_t{1}, std::size_t{100}, std::size_t{1} << 16}) {
    const auto parts = split_for_counting(corpus, min_part);
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) {
        EXPECT_TRUE(is_count_cut_point(corpus, joined.size()));
      }
      if (i + 1 < parts.size()) {
        EXPECT_GE(parts[i].size(), min_part);
      }
      joined += parts[i];
    }
    EXPECT_EQ(joined, corpus);
  }
  EXPECT_EQ(split_for_counting("", 1).size(), 0u);
  EXPECT_EQ(split_for_counting("no line feed", 1).size(), 1u);
  EXPECT_EQ(split_for_counting("a\n b\n/c\n", 1).size(), 1u);
}

TEST(SplitCount, SumOfPartsEqualsTheWholeCount) {
  const std::string corpus = source_corpus();
  ASSERT_GT(corpus.size(), 1u << 19);
  for (const Encoding& encoding : kEncodings) {
    const TokenEncoder& encoder = encoding.encoder();
    const std::uint64_t whole = encoder.count(corpus);
    // Every cut point used, on one thread and on several; then parts of a useful size.
    EXPECT_EQ(count_exact_in_parts(encoder, corpus, 1, 1), whole) << encoding.name;
    EXPECT_EQ(count_exact_in_parts(encoder, corpus, 1, 4), whole) << encoding.name;
    EXPECT_EQ(count_exact_in_parts(encoder, corpus, 1 << 16, 8), whole) << encoding.name;
    for (const char* text : kAwkwardTexts)
      EXPECT_EQ(count_exact_in_parts(encoder, text, 1, 3), encoder.count(text))
          << encoding.name << ": " << text;
  }
}

TEST(SplitCount, CuttingBeforeASlashWouldChangeTheCount) {
  // o200k's symbol piece takes "\n//" after "*/": a cut there splits one piece in two.
  const std::string text = "a */\n// b\n";
  const std::size_t slash = text.find("\n//") + 1;
  const TokenEncoder& encoder = force_o200k_encoder();
  EXPECT_FALSE(is_count_cut_point(text, slash));
  EXPECT_NE(encoder.count(text.substr(0, slash)) + encoder.count(text.substr(slash)),
            encoder.count(text));
}

TEST(SplitCount, LargeTextsCountAsCountTokensDoes) {
  std::string corpus = source_corpus();
  while (corpus.size() < (5u << 20))
    corpus += corpus;
  corpus += "tail";  // a text the cache has not seen
  for (TokenModel model : {kModelGpt4o, kModelCl100k, kModelClaude}) {
    const std::uint32_t expected = count_tokens({true, false}, corpus, model);
    EXPECT_EQ(count_tokens_split({true, false}, corpus, model), expected);
    EXPECT_EQ(count_tokens_split({true, true}, corpus, model), expected);
    EXPECT_EQ(count_tokens_split({true, true}, corpus, model), expected);
  }
  EXPECT_EQ(count_tokens_split({true, true}, "", kModelGpt4o), 0u);
}

// The hash of a large text is taken while its first parts are counted; a hit must still win.
TEST(SplitCount, ACachedCountOfALargeTextIsReturnedAsStored) {
  std::string corpus = source_corpus();
  while (corpus.size() < (3u << 20))
    corpus += corpus;
  corpus += "stored";
  force_token_cache().insert({text_hash(corpus), kModelGpt4o}, {12345, token_cache_now()});
  EXPECT_EQ(count_tokens_split({true, true}, corpus, kModelGpt4o), 12345u);
  EXPECT_NE(count_tokens_split({true, false}, corpus, kModelGpt4o), 12345u);
}

}  // namespace
}  // namespace condensa
