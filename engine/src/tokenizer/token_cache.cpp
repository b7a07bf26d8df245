/*
 * Keeps token counts in hash maps spread over shards, so that threads working on different shards
 * do not wait for each other. A seeded mix of text hash and model picks the shard, and that
 * shard's lock guards its map. Callers look up, count on a miss, call evict and then insert;
 * insert itself does not trim. A counter beside the shards lets evict return cheaply while the
 * cache is small.
 */
#include "tokenizer/token_cache.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace condensa {
namespace {

// Each step can be undone, so distinct inputs keep distinct outputs.
std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

std::uint64_t random_seed() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}

std::size_t round_up_to_power_of_two(std::size_t value) {
  std::size_t power = 1;
  while (power < value)
    power <<= 1;
  return power;
}

struct ListedEntry {
  TokenCacheKey key;
  std::uint32_t last_used;
};

}  // namespace

// Six hardware threads give 24, rounded up to 32 shards. An unknown thread count reads as 0 and is
// treated as 1.
std::size_t default_token_cache_shards() {
  const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  return std::max<std::size_t>(2, round_up_to_power_of_two(threads * 4));
}

TokenCache::TokenCache() : TokenCache(default_token_cache_shards()) {}

// The shard count must be a power of two for the mask to select a shard: a request for 5 makes 8
// shards and the mask 7. Both initializers must round alike.
TokenCache::TokenCache(std::size_t shard_count)
    : shards_(std::make_unique<Shard[]>(
          round_up_to_power_of_two(std::max<std::size_t>(2, shard_count)))),
      shard_mask_(round_up_to_power_of_two(std::max<std::size_t>(2, shard_count)) - 1),
      shard_seed_(random_seed()) {}

TokenCache::Shard& TokenCache::shard_for(const TokenCacheKey& key) const {
  const std::uint64_t h = mix64(key.text_hash ^ shard_seed_) ^
                          mix64(shard_seed_ + static_cast<std::uint8_t>(key.model));
  return shards_[mix64(h) & shard_mask_];
}

std::optional<std::uint32_t> TokenCache::lookup(const TokenCacheKey& key, std::uint32_t now) {
  Shard& shard = shard_for(key);
  // A hit writes last_used, so even a lookup needs the exclusive lock; peek changes nothing and
  // shares it.
  std::unique_lock lock(shard.mutex);
  auto found = shard.entries.find(key);
  if (found == shard.entries.end())
    return std::nullopt;
  found->second.last_used = now;
  return found->second.count;
}

void TokenCache::insert(const TokenCacheKey& key, TokenCacheEntry entry) {
  Shard& shard = shard_for(key);
  std::unique_lock lock(shard.mutex);
  // The counter grows just for a new key; replacing an existing entry leaves it alone.
  if (shard.entries.insert_or_assign(key, entry).second)
    entry_count_.fetch_add(1, std::memory_order_relaxed);
}

std::optional<TokenCacheEntry> TokenCache::peek(const TokenCacheKey& key) const {
  Shard& shard = shard_for(key);
  std::shared_lock lock(shard.mutex);
  auto found = shard.entries.find(key);
  if (found == shard.entries.end())
    return std::nullopt;
  return found->second;
}

std::size_t TokenCache::size() const {
  std::size_t total = 0;
  for (std::size_t i = 0; i <= shard_mask_; ++i) {
    std::shared_lock lock(shards_[i].mutex);
    total += shards_[i].entries.size();
  }
  return total;
}

void TokenCache::evict() {
  if (entry_count_.load(std::memory_order_relaxed) < kEvictionThreshold)
    return;
  // Another thread may have evicted since the counter was read, so the shards are counted again
  // under their locks.
  const std::size_t total = size();
  if (total < kEvictionThreshold)
    return;

  std::vector<ListedEntry> listed;
  listed.reserve(total);
  // Shards are copied one after another, so the list is not a snapshot of a single moment.
  for (std::size_t i = 0; i <= shard_mask_; ++i) {
    std::shared_lock lock(shards_[i].mutex);
    for (const auto& [key, entry] : shards_[i].entries)
      listed.push_back({key, entry.last_used});
  }
  std::stable_sort(listed.begin(), listed.end(), [](const ListedEntry& a, const ListedEntry& b) {
    return a.last_used < b.last_used;
  });

  // Entries may have gone between counting and listing, so the list can be shorter than half the
  // total.
  const std::size_t to_remove = std::min(total / 2, listed.size());
  for (std::size_t i = 0; i < to_remove; ++i) {
    Shard& shard = shard_for(listed[i].key);
    std::unique_lock lock(shard.mutex);
    // erase returns 0 when another thread already removed the key, which keeps the counter right.
    entry_count_.fetch_sub(shard.entries.erase(listed[i].key), std::memory_order_relaxed);
  }
}

std::uint32_t token_cache_now() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  return seconds < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds));
}

TokenCache& force_token_cache() {
  // Never destroyed: threads that outlive main may still count.
  static TokenCache* const cache = new TokenCache();
  return *cache;
}

void evict_token_cache() {
  force_token_cache().evict();
}

}  // namespace condensa
