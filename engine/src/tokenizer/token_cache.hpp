#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include "condensa/tokens.hpp"

namespace condensa {

struct TokenCacheKey {
  std::uint64_t text_hash = 0;
  TokenModel model{};

  bool operator==(const TokenCacheKey&) const = default;
};

struct TokenCacheEntry {
  std::uint32_t count = 0;
  std::uint32_t last_used = 0;  // seconds since 1970 cut to 32 bits
};

// A sharded map of token counts. Each shard has its own reader-writer lock; no operation holds
// two shard locks at once and none holds a lock while a count is being made.
class TokenCache {
 public:
  static constexpr std::size_t kEvictionThreshold = 100000;

  TokenCache();
  explicit TokenCache(std::size_t shard_count);
  TokenCache(const TokenCache&) = delete;
  TokenCache& operator=(const TokenCache&) = delete;

  // A hit refreshes the entry's stamp to `now`.
  std::optional<std::uint32_t> lookup(const TokenCacheKey& key, std::uint32_t now);
  void insert(const TokenCacheKey& key, TokenCacheEntry entry);
  std::optional<TokenCacheEntry> peek(const TokenCacheKey& key) const;
  std::size_t size() const;
  std::size_t shard_count() const { return shard_mask_ + 1; }

  // At the threshold or above, removes the older half of the entries by last use.
  void evict();

 private:
  struct KeyHash {
    std::size_t operator()(const TokenCacheKey& key) const {
      return static_cast<std::size_t>(
          key.text_hash ^
          (std::uint64_t{static_cast<std::uint8_t>(key.model)} * 0x9e3779b97f4a7c15ull));
    }
  };
  struct Shard {
    mutable std::shared_mutex mutex;
    std::unordered_map<TokenCacheKey, TokenCacheEntry, KeyHash> entries;
  };

  Shard& shard_for(const TokenCacheKey& key) const;

  std::unique_ptr<Shard[]> shards_;
  std::size_t shard_mask_ = 0;
  std::uint64_t shard_seed_ = 0;
  // The entries of all shards, kept beside them so that the test before each insert whether to
  // evict takes no shard's lock.
  std::atomic<std::size_t> entry_count_{0};
};

// The shard count of a map on this machine: a power of two, at least 2, four per hardware thread.
std::size_t default_token_cache_shards();

// Seconds since 1970 cut to 32 bits; 0 when the clock reads an earlier time.
std::uint32_t token_cache_now();

// The process-wide cache, created on first use and never destroyed.
TokenCache& force_token_cache();
void evict_token_cache();

}  // namespace condensa
