#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/tokenizer/plain_merge.hpp"
#include "tokenizer/embedded_ranks.hpp"
#include "tokenizer/encoder.hpp"
#include "tokenizer/pretokenizer.hpp"
#include "tokenizer/token_cut_filter.hpp"

namespace condensa {
namespace {

const BpeEncoder& byte_pair(const TokenEncoder& encoder) {
  return static_cast<const BpeEncoder&>(encoder);
}

std::string random_text(std::mt19937& rng, const std::vector<std::string>& alphabet,
                        std::size_t len) {
  std::string text;
  while (text.size() < len)
    text += alphabet[rng() % alphabet.size()];
  return text;
}

struct Encoding {
  const char* name;
  const BpeEncoder* encoder;
  PretokenizerKind kind;
};

std::vector<Encoding> encodings() {
  return {{"o200k", &byte_pair(force_o200k_encoder()), PretokenizerKind::O200k},
          {"cl100k", &byte_pair(force_cl100k_encoder()), PretokenizerKind::Cl100k}};
}

// Texts of every kind the cut must be right on: random letters (a cut every few bytes), rare
// letters (many), common letters (few), the encoding's own tokens run together (a token across
// nearly every place), Chinese characters and the same cut inside a character, and bytes of any
// value.
std::vector<std::vector<std::string>> alphabets(const RankTable& ranks) {
  std::vector<std::string> letters, tokens, bytes;
  for (char c = 'a'; c <= 'z'; ++c)
    letters.emplace_back(1, c);
  for (std::uint32_t rank = 1000; tokens.size() < 400 && rank < ranks.size(); rank += 37) {
    const std::string_view token = ranks.token(rank);
    bool lower = true;
    for (char c : token)
      lower = lower && c >= 'a' && c <= 'z';
    if (lower)
      tokens.emplace_back(token);
  }
  for (int b = 0; b < 256; ++b)
    bytes.emplace_back(1, static_cast<char>(b));
  return {letters,
          {"q", "x", "z", "j", "v", "k"},
          {"e", "t", "a", "o", "i", "n", "s", "h", "r"},
          tokens,
          {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE5\xAD\x97", "\xE7\x9A\x84", "\xE6\x98\xAF",
           "\xE3\x81\xAE", "\xEC\x9D\x98", "\xE2\x80\x94"},
          {"\xE4\xB8", "\xAD\xE6", "\x96\x87\xE5", "\xAD"},
          bytes};
}

// The filter's promise, checked against every token that could lie across a cut it allows.
TEST(TokenCutFilter, NoTokenLiesAcrossAnAllowedCut) {
  std::mt19937 rng(21);
  for (const Encoding& encoding : encodings()) {
    const RankTable& ranks = encoding.encoder->ranks();
    const TokenCutFilter filter(ranks);
    std::size_t cuts = 0;
    for (const std::vector<std::string>& alphabet : alphabets(ranks)) {
      const std::string text = random_text(rng, alphabet, 4000);
      const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
      for (std::size_t p = 2; p + 2 <= text.size(); ++p) {
        if (!filter.may_cut_before(bytes, p))
          continue;
        ++cuts;
        for (std::size_t from = p > 128 ? p - 128 : 0; from < p; ++from)
          for (std::size_t to = p + 1; to <= text.size() && to - from <= 128; ++to)
            ASSERT_EQ(ranks.rank_of(bytes + from, to - from), kNoRank)
                << encoding.name << ": token " << text.substr(from, to - from) << " across " << p;
      }
    }
    EXPECT_GT(cuts, 1000u) << encoding.name;  // the filter does cut
  }
}

// Texts of pieces longer than the piece tables hold (letters, characters without a split point),
// counted through the encoder's cuts once it makes them: each count is the sum of its pieces' own
// merges.
TEST(TokenCutFilter, CutLongPiecesCountLikeThePlainMerge) {
  std::mt19937 rng(22);
  for (const Encoding& encoding : encodings()) {
    const RankTable& ranks = encoding.encoder->ranks();
    const std::vector<std::vector<std::string>> all = alphabets(ranks);
    const std::string before_cuts = random_text(rng, all[0], 1000) + " ";
    for (std::size_t counted = 0; counted < BpeEncoder::kLongPieceBytesBeforeCuts;
         counted += before_cuts.size())
      encoding.encoder->count(before_cuts);
    for (int i = 0; i < 280; ++i) {
      const std::string text = random_text(rng, all[i % all.size()], 185 + rng() % 400);
      std::size_t expected = 0;
      for (std::string_view piece : split_pieces(encoding.kind, text))
        expected += plain_merge_count(ranks, std::string(piece));
      EXPECT_EQ(encoding.encoder->count(text), expected) << encoding.name << ": " << text;
    }
  }
}

// The filters linked in are the ones the linked-in ranks make: a stale or wrong one could allow a
// cut that a token spans.
TEST(TokenCutFilter, BuiltInFiltersAreTheOnesTheirRanksMake) {
  const std::string_view built_in[] = {embedded_o200k_base_cuts(), embedded_cl100k_base_cuts()};
  for (std::size_t i = 0; i < 2; ++i) {
    const Encoding encoding = encodings()[i];
    ASSERT_EQ(built_in[i].size(), TokenCutFilter::kBytes) << encoding.name;
    EXPECT_TRUE(TokenCutFilter(encoding.encoder->ranks()).bits() == built_in[i]) << encoding.name;
  }
}

// Texts of pieces the short tables do not hold (17 to 184 bytes: clauses of Chinese characters,
// and of bytes of such characters out of step), counted in a new thread, whose tables start
// empty, so that nearly every such piece misses and, once the thread has missed enough of them,
// is cut: each count is the sum of its pieces' own merges, on the first pass and on the second,
// which finds the pieces and their parts. With the built-in encoders (a filter from the build)
// and with one made from the same ranks without it (the filter built at run time).
TEST(TokenCutFilter, MissedMiddlePiecesCountLikeThePlainMerge) {
  RankTable o200k_ranks;
  std::string error;
  ASSERT_TRUE(RankTable::from_serialized(embedded_o200k_base_ranks(), kO200kBaseRankCount,
                                         o200k_ranks, error))
      << error;
  const BpeEncoder unfiltered(PretokenizerKind::O200k, std::move(o200k_ranks));
  std::vector<Encoding> all = encodings();
  all.push_back({"o200k, filter built at run time", &unfiltered, PretokenizerKind::O200k});
  for (const Encoding& encoding : all) {
    const RankTable& ranks = encoding.encoder->ranks();
    const std::vector<std::vector<std::string>> kinds = alphabets(ranks);
    std::mt19937 rng(23);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 3 * BpeEncoder::kLongMissesBeforeCuts; ++i) {
      const std::size_t kind = i % 3 == 0 ? 5 : 4;  // characters out of step; whole characters
      texts.push_back(random_text(rng, kinds[kind], 17 + rng() % 168));
    }
    std::vector<std::size_t> expected;
    for (const std::string& text : texts) {
      std::size_t sum = 0;
      for (std::string_view piece : split_pieces(encoding.kind, text))
        sum += plain_merge_count(ranks, std::string(piece));
      expected.push_back(sum);
    }
    std::thread([&] {
      for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < texts.size(); ++i)
          ASSERT_EQ(encoding.encoder->count(texts[i]), expected[i])
              << encoding.name << ", pass " << pass << ": " << texts[i];
    }).join();
  }
}

}  // namespace
}  // namespace condensa
