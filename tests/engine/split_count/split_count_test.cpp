#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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
    // Indented lines: after blank lines of spaces, before a slash, a digit, a quote or a symbol,
    // after a symbol whose piece takes line feeds, and before white space that is not ASCII.
    "{\n    a();\n  \n\t\n    b;\n\t  c\n}\n",
    "x */\n  // y\n\t/* z */\n  /d\n */\n\t//\n",
    "f(\n    1,\n    'a',\n    \"s\",\n    -2\n  );\n  's\n  'll\n",
    "a\n \xc2\xa0"
    "b\n\t\xe3\x80\x80"
    "c\n  \xc2\x85\n  \xc3\xa9\n  \r\n  e\r\n  f",
    "x;\n\n\n  \t \n   y\n \n\n z\n",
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
  EXPECT_EQ(split_for_counting("a\n \n/c\n\t\xc2\xa0"
                               "d\n",
                               1)
                .size(),
            1u);
  EXPECT_EQ(split_for_counting("a\n b\n\t/c\n", 1).size(), 3u);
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

// Texts that stress the cut points, each long enough for parts of a few kilobytes: Chinese,
// Japanese and Korean lines, which mostly start with a character of several bytes and so are cut
// only before the lines that start with ASCII; runs of one letter across line feeds; CRLF line
// ends; spaces and tabs before line feeds and lines of spaces only.
std::string repeated(std::string_view block, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes)
    text += block;
  return text;
}

struct StressText {
  const char* name;
  std::string text;
};

std::vector<StressText> stress_texts() {
  const std::size_t bytes = 48 << 10;
  return {
      {"cjk",
       repeated("ab - Apache HTTP \xe6\x9c\x8d\xe5\x8a\xa1\xe5\x99\xa8\xe6\x80\xa7\xe8\x83\xbd\n"
                "\xe6\x98\xaf\xe4\xb8\x80\xe4\xb8\xaa\xe6\xb5\x8b\xe8\xaf\x95\xe5\xb7\xa5\xe5\x85"
                "\xb7\xef\xbc\x8c"
                "\xe4\xbd\xa0\xe5\x8f\xaf\xe4\xbb\xa5\n"
                "file \xe3\x81\xab\xe3\x81\xaf\xe5\xaf\xbe\xe5\xbf\x9c\xe3\x81\x99\xe3\x82\x8b "
                ".AppleDouble "
                "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x80\x82\n"
                "\xe3\x80\x80\xe5\x85\xa8\xe3\x81\xa6\n\xe3\x80\x80\n"
                "\xeb\xb2\x84\xec\xa0\x84 11.0\n"
                "\xec\xa0\x80\xec\x9e\x91\xea\xb6\x8c \xc2\xa9 1996-2021 Software\n"
                "\xe2\x80\x94\xe3\x80\x8c\xe5\xbc\x95\xe3\x80\x8d\n",
                bytes)},
      {"runs of one letter",
       repeated(std::string(3000, 'a') + "\n" + std::string(5000, 'a') + "\naaab\n" +
                    std::string(700, 'x') + " " + std::string(700, 'x') + "\n",
                bytes)},
      {"crlf",
       repeated("int main() {\r\n  return 0;\r\n}\r\n\r\nWord\r\n'll\r\n\r\r\n12345\r\n", bytes)},
      {"spaces before line feeds",
       repeated("x = 1;   \n    \n\t\n  y\t \n}\n \n\n\nz \n'\n", bytes)},
      {"indented lines only",
       repeated("    int a = 1;\n    // note\n\t\tb();\n    \n  */\n  /x\n   \t'q'\n", bytes)},
  };
}

TEST(SplitCount, StressTextsCountedInPartsCountAsWhole) {
  for (const Encoding& encoding : kEncodings) {
    const TokenEncoder& encoder = encoding.encoder();
    for (const StressText& stress : stress_texts()) {
      const std::uint64_t whole = encoder.count(stress.text);
      for (std::size_t min_part : {std::size_t{1}, std::size_t{100}, std::size_t{4096}}) {
        const std::vector<std::string_view> parts = split_for_counting(stress.text, min_part);
        EXPECT_GT(parts.size(), 1u) << stress.name;
        std::uint64_t sum = 0;
        for (std::string_view part : parts)
          sum += encoder.count(part);
        EXPECT_EQ(sum, whole) << encoding.name << ", " << stress.name << ", parts of " << min_part;
      }
      EXPECT_EQ(count_exact_in_parts(encoder, stress.text, 4096, 4), whole)
          << encoding.name << ", " << stress.name;
    }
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
