#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/tokenizer/plain_merge.hpp"
#include "tokenizer/byte_pair.hpp"
#include "tokenizer/embedded_ranks.hpp"
#include "tokenizer/pretoken_count_cache.hpp"
#include "tokenizer/pretokenizer.hpp"
#include "tokenizer/token_count.hpp"

namespace condensa {
namespace {

class FailingEncoder final : public TokenEncoder {
 public:
  std::uint64_t count(std::string_view) const override {
    throw std::runtime_error("matcher gave up");
  }
};

// The built-in encoders are byte-pair encoders.
const BpeEncoder& byte_pair(const TokenEncoder& encoder) {
  return static_cast<const BpeEncoder&>(encoder);
}

TEST(Encoder, BuiltInDataHasTheExpectedRankCounts) {
  EXPECT_EQ(byte_pair(force_o200k_encoder()).ranks().size(), kO200kBaseRankCount);
  EXPECT_EQ(byte_pair(force_cl100k_encoder()).ranks().size(), kCl100kBaseRankCount);
  EXPECT_EQ(&force_o200k_encoder(), &force_o200k_encoder());
}

TEST(Encoder, FailureInsideTheEncoderGivesTheEstimateSilently) {
  const std::string text = "some text, with punctuation; and\nlines\n";
  FailingEncoder failing;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  for (int model = 0; model <= 17; ++model)
    EXPECT_EQ(count_exact_guarded(failing, text, TokenModel(model)),
              estimate_tokens(text_stats(text), TokenModel(model)));
  EXPECT_EQ(count_exact_guarded(failing, "", TokenModel{14}), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Encoder, HeapMergeAgreesWithTheSimpleLoop) {
  const RankTable& ranks = byte_pair(force_o200k_encoder()).ranks();
  std::mt19937 rng(7);
  const std::string alphabets[] = {"abcdefghijklmnopqrstuvwxyz", "aaaaaab", "etaoinshrdlu ",
                                   "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97"};
  for (int i = 0; i < 3000; ++i) {
    const std::string& alphabet = alphabets[i % 4];
    std::string piece;
    const std::size_t len = 2 + rng() % kShortPieceLimit;
    while (piece.size() < len)
      piece.push_back(alphabet[rng() % alphabet.size()]);
    piece.resize(len);
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
    ASSERT_EQ(count_piece_tokens(ranks, bytes, len), count_piece_tokens_by_heap(ranks, bytes, len))
        << piece;
  }
}

std::string repeated(const std::string& unit, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes)
    text += unit;
  text.resize(bytes);
  return text;
}

// Long runs are where long pieces come from; each length mod the run's period ends differently.
TEST(Encoder, LongRunsMergeLikeThePlainLoop) {
  const std::string units[] = {"a", "ab", "7", " ", "\xC3\xA9", "\xE4\xB8\xAD", "=-"};
  const BpeEncoder* encoders[] = {&byte_pair(force_o200k_encoder()),
                                  &byte_pair(force_cl100k_encoder())};
  for (const BpeEncoder* encoder : encoders) {
    for (const std::string& unit : units) {
      for (std::size_t len = kShortPieceLimit + 1; len < 1600; len += len < 160 ? 1 : 173) {
        const std::string piece = repeated(unit, len);
        const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
        ASSERT_EQ(count_piece_tokens(encoder->ranks(), bytes, len),
                  plain_merge_count(encoder->ranks(), piece))
            << "unit " << unit << " length " << len;
      }
    }
  }
}

// A run's merge keeps only the parts' lengths; it must give the merge of the run's bytes for
// every byte value and every length's ending, on either side of where long pieces merge in rounds.
TEST(Encoder, RunsOfEveryByteCountLikeTheHeapMerge) {
  const BpeEncoder* encoders[] = {&byte_pair(force_o200k_encoder()),
                                  &byte_pair(force_cl100k_encoder())};
  const std::size_t lengths[] = {2, 3, 129, 257, 1000, 4099, kRoundMergeFrom + 1, 65536 + 37};
  for (const BpeEncoder* encoder : encoders) {
    const RankTable& ranks = encoder->ranks();
    for (int byte = 0; byte < 256; ++byte) {
      for (const std::size_t len : lengths) {
        const std::string run(len, static_cast<char>(byte));
        const auto* bytes = reinterpret_cast<const unsigned char*>(run.data());
        const std::size_t heap = count_piece_tokens_by_heap(ranks, bytes, len);
        ASSERT_EQ(count_run_tokens(ranks, static_cast<unsigned char>(byte), len), heap)
            << "byte " << byte << " length " << len;
        ASSERT_EQ(count_piece_tokens(ranks, bytes, len), heap)
            << "byte " << byte << " length " << len;
      }
    }
  }
}

TEST(Encoder, LongMixedPiecesMergeLikeThePlainLoop) {
  const RankTable& ranks = byte_pair(force_o200k_encoder()).ranks();
  std::mt19937 rng(5);
  const std::string alphabets[] = {"abcdefghijklmnopqrstuvwxyz", "aaaaaab", "ab", "  \t",
                                   "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97"};
  for (int i = 0; i < 100; ++i) {
    const std::string& alphabet = alphabets[i % 5];
    std::string piece;
    const std::size_t len = kShortPieceLimit + 1 + rng() % 1000;
    while (piece.size() < len)
      piece.push_back(alphabet[rng() % alphabet.size()]);
    piece.resize(len);
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
    ASSERT_EQ(count_piece_tokens(ranks, bytes, len), plain_merge_count(ranks, piece)) << piece;
  }
}

// Merging a rank at a time must give the heap's count on every kind of piece: cycles of common
// letters (no cut is possible in them), runs, random letters, Chinese characters, bytes of any
// value (where a merge may make a pair ranked below its own), with and without the pair memo;
// short ones against the plain loop as well.
TEST(Encoder, RoundMergeAgreesWithThePlainLoopAndTheHeap) {
  std::string cycle;
  for (int i = 0; i < 18; ++i)
    cycle += "etaoinshrdlucmfwyp"[(i * 7) % 18];
  std::string any_byte;
  for (int b = 0; b < 256; ++b)
    any_byte.push_back(static_cast<char>(b));
  const std::string alphabets[] = {"etaoinshrdlu", "abcdefghijklmnopqrstuvwxyz", "aaaab",
                                   "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\x9A\x84", any_byte};
  const BpeEncoder* encoders[] = {&byte_pair(force_o200k_encoder()),
                                  &byte_pair(force_cl100k_encoder())};
  std::mt19937 rng(31);
  for (const BpeEncoder* encoder : encoders) {
    const RankTable& ranks = encoder->ranks();
    auto memo = std::make_unique<MergeMemo>();  // one for all the pieces, as a thread's is
    std::vector<std::string> pieces = {repeated(cycle, 1000), repeated(cycle, 70001),
                                       repeated("ab", 40001), repeated("the", 30000)};
    for (const std::string& alphabet : alphabets) {
      for (const std::size_t len : {std::size_t{300}, std::size_t{1100}, kRoundMergeFrom + 999}) {
        std::string piece;
        while (piece.size() < len)
          piece.push_back(alphabet[rng() % alphabet.size()]);
        pieces.push_back(piece);
      }
    }
    for (const std::string& piece : pieces) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
      const std::size_t heap = count_piece_tokens_by_heap(ranks, bytes, piece.size());
      EXPECT_EQ(count_piece_tokens_in_rounds(ranks, bytes, piece.size()), heap)
          << "length " << piece.size() << ": " << piece.substr(0, 40);
      EXPECT_EQ(count_piece_tokens_in_rounds(ranks, bytes, piece.size(), memo.get()), heap)
          << "with the memo, length " << piece.size() << ": " << piece.substr(0, 40);
      EXPECT_EQ(count_piece_tokens(ranks, bytes, piece.size()), heap);
      if (piece.size() < 2000) {
        EXPECT_EQ(heap, plain_merge_count(ranks, piece)) << piece;
      }
    }
  }
}

// A vocabulary where merging "bc" makes the pair "a" "bc", ranked below it: the round merge must
// hand such a piece to the heap and still give the heap's count.
TEST(Encoder, RoundMergeGivesWayWhenAMergeMakesALowerRankedPair) {
  static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto base64 = [](const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      std::uint32_t chunk = 0;
      for (std::size_t j = 0; j < 3; ++j)
        chunk =
            (chunk << 8) | (i + j < bytes.size() ? static_cast<unsigned char>(bytes[i + j]) : 0u);
      for (std::size_t j = 0; j < 4; ++j)
        out += j <= bytes.size() - i ? kBase64[(chunk >> (18 - 6 * j)) & 63] : '=';
    }
    return out;
  };
  std::string file;
  for (int b = 0; b < 256; ++b)
    file += base64(std::string(1, static_cast<char>(b))) + " " + std::to_string(b) + "\n";
  file += base64("abc") + " 256\n" + base64("bc") + " 257\n";
  RankTable ranks;
  std::string error;
  ASSERT_TRUE(RankTable::parse(file, 258, ranks, error)) << error;
  for (const std::string& piece : {std::string("abc"), repeated("xabcab", 20000)}) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t expected = piece.size() < 100
                                     ? plain_merge_count(ranks, piece)
                                     : count_piece_tokens_by_heap(ranks, bytes, piece.size());
    EXPECT_EQ(count_piece_tokens_in_rounds(ranks, bytes, piece.size()), expected);
  }
  EXPECT_EQ(plain_merge_count(ranks, "abc"), 1u);
}

// Pieces of 17 to 300 bytes, the lengths of Chinese, Japanese and Korean sentences and of long
// words, which the per-thread piece tables hold only in part: each merges on the stack, the
// short ones by a scan and the rest through a heap, or (past kShortPieceLimit) in memory of its
// own. One merge memo serves every piece of an encoding, as a thread's does, so its answers come
// from pairs that other pieces left and from reused slots; with it and without it, every count
// must be the piece's own merge.
TEST(Encoder, MidLengthPiecesMergeLikeThePlainLoopWithAndWithoutTheMemo) {
  const std::vector<std::string> alphabets[] = {
      {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE5\xAD\x97", "\xE7\x9A\x84", "\xE6\x98\xAF",
       "\xE4\xB8\x8D", "\xE5\x9C\xA8", "\xE4\xBA\xBA", "\xEF\xBC\x8C"},
      {"\xE3\x81\xAE", "\xE3\x81\xAB", "\xE3\x81\xAF", "\xE3\x82\x92", "\xE3\x81\x97",
       "\xE3\x81\xA6", "\xE6\x97\xA5", "\xE6\x9C\xAC", "\xE8\xAA\x9E", "\xE3\x82\xB7"},
      {"\xEC\x9D\x98", "\xEC\x9D\x80", "\xEB\x8A\x94", "\xED\x95\x98", "\xEA\xB3\xA0",
       "\xEB\x8B\xA4", "\xEC\x9E\x88", "\xEC\x8A\xB5"},
      {"e", "t", "a", "o", "i", "n", "s", "h", "r", "d", "l", "u", "ing", "tion"},
      {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b", "c", "d", "e", "f"}};
  const BpeEncoder* encoders[] = {&byte_pair(force_o200k_encoder()),
                                  &byte_pair(force_cl100k_encoder())};
  for (const BpeEncoder* encoder : encoders) {
    const RankTable& ranks = encoder->ranks();
    auto memo = std::make_unique<MergeMemo>();
    std::mt19937 rng(13);
    for (int i = 0; i < 600; ++i) {
      const std::vector<std::string>& alphabet = alphabets[i % 5];
      const std::size_t len = 17 + rng() % (i % 3 == 0 ? 284 : 112);
      std::string piece;
      while (piece.size() < len)
        piece += alphabet[rng() % alphabet.size()];
      piece.resize(len);  // may end inside a character, as a piece of invalid text does
      const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
      const std::size_t expected = plain_merge_count(ranks, piece);
      ASSERT_EQ(count_piece_tokens(ranks, bytes, len, memo.get()), expected) << piece;
      ASSERT_EQ(count_piece_tokens(ranks, bytes, len), expected) << piece;
    }
  }
}

// Words of every cached length (and past the longest), many alike: a shared long prefix, one
// word a prefix of the next, words told apart by their last byte only, and runs of Chinese
// characters, which no pre-tokenizer splits. There are more long ones than their table holds,
// every table has slot pairs that three or more pieces share, and each word comes twice in a row,
// so answers come from both entries of a pair, from reused entries and from misses; all must be
// the words' own merges.
TEST(Encoder, CachedPiecesCountLikeTheirOwnMerges) {
  std::mt19937 rng(9);
  const std::string stems[] = {"getAttributeNode", "RecipientEncryptedKey", "abcdefgh",
                               "\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8"};
  const std::string characters[] = {"\xE7\x9A\x84", "\xE6\x98\xAF", "\xE4\xB8\x8D",
                                    "\xE5\x9C\xA8", "\xE4\xBA\xBA", "\xE6\x96\x87"};
  std::string text;
  for (int i = 0; i < 40000; ++i) {
    const bool chinese = i % 4 == 3;
    std::string word = (chinese ? "" : " ") + stems[i % 4];
    const std::size_t len = 2 + rng() % (PieceCountCache::kLongestCachedPiece + 8);
    word.resize(std::min(word.size(), len));
    while (word.size() < len) {
      if (chinese)
        word += characters[rng() % 6];
      else
        word.push_back(static_cast<char>((rng() % 4 ? 'a' : 'A') + rng() % 26));
    }
    word.resize(len);  // a Chinese word may end inside a character
    std::string sibling = word;
    sibling.back() = sibling.back() == 'q' ? 'r' : 'q';
    text += word + word + sibling + word.substr(0, word.size() - 1) + word + (chinese ? "\n" : "");
  }
  const PretokenizerKind kinds[] = {PretokenizerKind::O200k, PretokenizerKind::Cl100k};
  const BpeEncoder* encoders[] = {&byte_pair(force_o200k_encoder()),
                                  &byte_pair(force_cl100k_encoder())};
  for (int e = 0; e < 2; ++e) {
    std::uint64_t expected = 0;
    for (std::string_view piece : split_pieces(kinds[e], text)) {
      // Alone, each piece is looked up in the same per-thread tables.
      const std::size_t merged = count_piece_tokens(
          encoders[e]->ranks(), reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
      ASSERT_EQ(encoders[e]->count(piece), merged) << "encoding " << e << " piece " << piece;
      expected += merged;
    }
    EXPECT_EQ(encoders[e]->count(text), expected) << "encoding " << e;
  }
}

// More distinct words of up to 16 bytes, and of 17 to 56, than the thread's first tables hold,
// so both tables grow in the middle of the first count; the later counts read the grown tables,
// missing them at first and then hitting. Every count must be the sum of the words' own merges.
TEST(Encoder, GrownTablesCountLikeTheMerges) {
  std::mt19937 rng(16);
  std::string text;
  for (int i = 0; i < 200000; ++i) {
    const std::size_t len = i % 3 == 2 ? 17 + rng() % 40 : 2 + rng() % 15;
    std::string word = " ";
    while (word.size() < len)
      word.push_back(static_cast<char>('a' + rng() % 26));
    text += word;
  }
  const PretokenizerKind kinds[] = {PretokenizerKind::O200k, PretokenizerKind::Cl100k};
  const BpeEncoder* encoders[] = {&byte_pair(force_o200k_encoder()),
                                  &byte_pair(force_cl100k_encoder())};
  for (int e = 0; e < 2; ++e) {
    std::uint64_t expected = 0;
    for (std::string_view piece : split_pieces(kinds[e], text))
      expected += count_piece_tokens(
          encoders[e]->ranks(), reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    for (int pass = 0; pass < 3; ++pass)
      EXPECT_EQ(encoders[e]->count(text), expected) << "encoding " << e << " pass " << pass;
  }
}

// Pieces that all miss make each table grow (the long pieces' twice); the pieces it held before
// are still found after it. (A table that grew empty would merge most of them again, and so would
// lose the later passes over Chinese, Japanese or Korean text that the tables are for.) A short
// piece has one pair of entries, whose older second piece gives way to a third; a longer piece
// has two pairs, so that hardly any give way.
TEST(PieceCountCache, GrowingTablesKeepThePiecesTheyHeld) {
  struct Kind {
    std::size_t len;
    std::size_t pieces;
    std::size_t most_merged_again;
  };
  for (const Kind kind : {Kind{8, 12000, 3000}, Kind{40, 6000, 300}, Kind{120, 2000, 100}}) {
    SCOPED_TRACE(kind.len);
    std::mt19937 rng(static_cast<unsigned>(kind.len));
    std::string text;
    for (std::size_t i = 0; i < kind.pieces; ++i)
      for (std::size_t k = 0; k < kind.len; ++k)
        text.push_back(static_cast<char>('a' + rng() % 26));
    text.append(16, ' ');
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = bytes + text.size();
    auto cache = std::make_unique<PieceCountCache>();
    std::size_t merges = 0;
    auto pass = [&] {
      for (std::size_t i = 0; i < kind.pieces; ++i) {
        const unsigned char* piece = bytes + i * kind.len;
        const auto count = [&] {
          ++merges;
          return static_cast<std::uint32_t>(i % 1000);
        };
        const std::uint32_t found = kind.len <= PieceCountCache::kLongestShortPiece
                                        ? cache->count_short(piece, kind.len, end, count)
                                        : cache->count_long(piece, kind.len, count);
        ASSERT_EQ(found, i % 1000) << "piece " << i;
      }
    };
    pass();
    EXPECT_EQ(merges, kind.pieces);
    merges = 0;
    pass();
    // One pair a piece gives up a tenth or so by the time the table grows half full; a table
    // that grew empty would have lost two thirds.
    EXPECT_LE(merges, kind.most_merged_again);
  }
}

TEST(Encoder, LongLetterRunCountsLikeItsRepeatingUnit) {
  // "abc" repeated merges into the same tokens whatever the run length (the table checks 3000).
  const std::string unit = "abc";
  std::string run;
  for (int i = 0; i < 100000; ++i)
    run += unit;
  const Tokenizer exact{true, false};
  const std::uint32_t short_run = count_tokens(exact, run.substr(0, 3000), TokenModel{14});
  EXPECT_EQ(count_tokens(exact, run, TokenModel{14}), short_run * 100);
}

TEST(Encoder, AnyBytesCountWithoutFailing) {
  std::mt19937 rng(11);
  const Tokenizer exact{true, false};
  for (int i = 0; i < 2000; ++i) {
    std::string bytes(1 + rng() % 300, '\0');
    for (char& c : bytes)
      c = static_cast<char>(rng());
    const std::uint32_t o200k = count_tokens(exact, bytes, TokenModel{14});
    const std::uint32_t cl100k = count_tokens(exact, bytes, TokenModel{16});
    EXPECT_GE(o200k, 1u);
    EXPECT_LE(o200k, bytes.size());
    EXPECT_GE(cl100k, 1u);
    EXPECT_LE(cl100k, bytes.size());
  }
}

TEST(RankTable, RejectsDefectiveData) {
  const struct {
    const char* what;
    std::string file;
    std::size_t expected;
  } cases[] = {
      {"too few ranks", "YQ== 0\n", 2},
      {"rank out of order", "YQ== 0\nYg== 2\n", 2},
      {"not base64", "Y!== 0\n", 1},
      {"no rank", "YQ==\n", 1},
      {"repeated token", "YQ== 0\nYQ== 1\n", 2},
      {"single byte missing", "YQ== 0\nYg== 1\n", 2},
  };
  for (const auto& c : cases) {
    RankTable table;
    std::string error;
    EXPECT_FALSE(RankTable::parse(c.file, c.expected, table, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(RankTableDeathTest, DefectiveBuiltInDataStopsTheProgram) {
  EXPECT_DEATH(build_encoder_or_die("o200k_base", PretokenizerKind::O200k, "YQ== 0\n", 2),
               "o200k_base tokenizer failed to initialise.*Please report this bug");
}

}  // namespace
}  // namespace condensa
