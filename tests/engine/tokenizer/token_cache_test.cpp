/*
 * Checks that counts served through the token cache equal the ones computed without it, and that a
 * full cache sheds its older half before it takes a new entry. The tests that count through
 * kCached share the cache behind force_token_cache(), so they use texts of their own or compare
 * its size before and after. The eviction tests build a private TokenCache, which makes exact
 * sizes predictable. An entry is found by text hash plus model, and the tests build the same key
 * to plant an entry or to look one up.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tokenizer/model_profile.hpp"
#include "tokenizer/text_hash.hpp"
#include "tokenizer/token_cache.hpp"
#include "tokenizer/token_count.hpp"

namespace condensa {
namespace {

// The second flag turns the cache on; Tokenizer{true, false} gives the same count without it.
const Tokenizer kCached{true, true};

// Gives 7 for whatever text it gets, so a 7 found in the cache can be traced to this encoder.
class FixedEncoder final : public TokenEncoder {
 public:
  std::uint64_t count(std::string_view) const override { return 7; }
};

TEST(TokenCache, EmptyTextCountsZeroWithoutTouchingTheCache) {
  const std::size_t before = force_token_cache().size();
  for (int model = 0; model < kTokenModelCount; ++model)
    EXPECT_EQ(count_tokens(kCached, "", TokenModel(model)), 0u);
  const AllModelCounts all = count_all_models("");
  EXPECT_EQ(all.o200k + all.cl100k + all.claude, 0u);
  EXPECT_EQ(force_token_cache().size(), before);
}

TEST(TokenCache, HitReturnsTheStoredCountAndRefreshesItsStamp) {
  const std::string text = "cache hit text: the stored count wins";
  const TokenCacheKey key{text_hash(text), TokenModel{5}};
  // A count this text would not really have, so getting it back proves a hit. The stamp 1 is long
  // past, so the check of last_used passes only if the hit renewed it.
  force_token_cache().insert(key, {12345, 1});
  EXPECT_EQ(count_tokens(kCached, text, TokenModel{5}), 12345u);
  // The clock may have ticked between the hit and this reading, hence the slack of 1.
  EXPECT_GE(force_token_cache().peek(key)->last_used, token_cache_now() - 1);

  // Another model is another key.
  const TokenCacheKey other{text_hash(text), TokenModel{6}};
  EXPECT_FALSE(force_token_cache().peek(other).has_value());
  EXPECT_EQ(count_tokens(kCached, text, TokenModel{6}),
            count_tokens(Tokenizer{true, false}, text, TokenModel{6}));
  EXPECT_TRUE(force_token_cache().peek(other).has_value());
}

TEST(TokenCache, EstimatesAreCachedToo) {
  const std::string text = "an estimate for an estimate-only model";
  const TokenCacheKey key{text_hash(text), TokenModel{18}};
  EXPECT_EQ(count_tokens(kCached, text, TokenModel{18}),
            estimate_tokens(text_stats(text), TokenModel{18}));
  // Stops the test on a miss, since the next check dereferences the optional.
  ASSERT_TRUE(force_token_cache().peek(key).has_value());
  EXPECT_EQ(force_token_cache().peek(key)->count,
            estimate_tokens(text_stats(text), TokenModel{18}));
}

TEST(TokenCache, AllModelsStoresO200kAndCl100kButNotTheEstimate) {
  const std::string text = "count_all_models keeps two exact entries";
  const AllModelCounts all = count_all_models(text);
  // With the cache off the expected counts are computed afresh, not read back from the entries
  // just stored.
  const Tokenizer uncached{true, false};
  EXPECT_EQ(all.o200k, count_tokens(uncached, text, TokenModel{14}));
  EXPECT_EQ(all.cl100k, count_tokens(uncached, text, TokenModel{16}));
  EXPECT_EQ(all.claude, estimate_tokens(text_stats(text), TokenModel{18}));
  const std::uint64_t hash = text_hash(text);
  EXPECT_EQ(force_token_cache().peek({hash, TokenModel{14}})->count, all.o200k);
  EXPECT_EQ(force_token_cache().peek({hash, TokenModel{16}})->count, all.cl100k);
  EXPECT_FALSE(force_token_cache().peek({hash, TokenModel{18}}).has_value());
}

TEST(TokenCache, FullCacheDropsTheOlderHalfBeforeInserting) {
  TokenCache cache(8);
  // Key 0 has the newest stamp, 1000000, and key 99999 the oldest, 900001.
  for (std::uint32_t i = 0; i < TokenCache::kEvictionThreshold; ++i)
    cache.insert({i, TokenModel{1}}, {1, 1000000 - i});  // higher keys are older
  FixedEncoder encoder;
  EXPECT_EQ(count_tokens_cached_for_encoder(&cache, 0xABCDEF, 2000000, "x", TokenModel{1}, encoder),
            7u);
  // Keys 50000 to 99999 went, 50000 stayed, and the new entry makes 50001. Inserting before
  // evicting would leave 50000.
  EXPECT_EQ(cache.size(), 50001u);
  EXPECT_TRUE(cache.peek({0, TokenModel{1}}).has_value());
  EXPECT_TRUE(cache.peek({49999, TokenModel{1}}).has_value());
  EXPECT_FALSE(cache.peek({50000, TokenModel{1}}).has_value());
  EXPECT_FALSE(cache.peek({99999, TokenModel{1}}).has_value());
  EXPECT_EQ(cache.peek({0xABCDEF, TokenModel{1}})->count, 7u);
}

TEST(TokenCache, EvictionWaitsForTheThresholdAndKeepsOrderOnEqualStamps) {
  TokenCache cache(4);
  for (std::uint32_t i = 0; i + 1 < TokenCache::kEvictionThreshold; ++i)
    cache.insert({i, TokenModel{2}}, {1, 0});
  // One entry short of the threshold, so nothing may go.
  cache.evict();
  EXPECT_EQ(cache.size(), TokenCache::kEvictionThreshold - 1);
  // This key lies outside the loop's range, so it adds an entry instead of replacing one and
  // brings the cache to the threshold.
  cache.insert({1u << 30, TokenModel{2}}, {1, 0});
  cache.evict();  // a clock before 1970: every stamp is 0, so half go in listing order
  EXPECT_EQ(cache.size(), TokenCache::kEvictionThreshold / 2);
}

TEST(TokenCache, ShardCountIsAPowerOfTwoOfAtLeastTwo) {
  const std::size_t shards = TokenCache().shard_count();
  EXPECT_GE(shards, 2u);
  // Clearing the lowest set bit leaves 0 for a power of two (8 & 7 is 0, 6 & 5 is 4). Zero would
  // pass too, but the check before rules it out.
  EXPECT_EQ(shards & (shards - 1), 0u);
  EXPECT_EQ(TokenCache(1).shard_count(), 2u);
}

TEST(TokenCache, ConcurrentCountsAgreeWithUncachedOnes) {
  std::vector<std::string> texts;
  // The pair (i % 50, i % 7) repeats only after 350 steps, so the 200 texts all differ, some just
  // in their trailing spaces.
  for (int i = 0; i < 200; ++i)
    texts.push_back("thread text " + std::to_string(i % 50) + std::string(i % 7, ' '));
  std::vector<std::uint32_t> expected;
  for (const auto& text : texts)
    expected.push_back(count_tokens(Tokenizer{true, false}, text, TokenModel{5}));
  // One slot per thread, read only after the joins, so the counters need no lock.
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (std::size_t i = 0; i < texts.size(); ++i) {
          if (count_tokens(kCached, texts[i], TokenModel{5}) != expected[i])
            ++wrong[t];
          // Starting t texts further on makes the threads look up and insert entries of other
          // models while the counts above run.
          count_all_models(texts[(i + t) % texts.size()]);
        }
    });
  }
  for (auto& thread : threads)
    thread.join();
  for (int t = 0; t < 8; ++t)
    EXPECT_EQ(wrong[t], 0);
}

}  // namespace
}  // namespace condensa
