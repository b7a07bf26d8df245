#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "tokenizer/byte_pair.hpp"
#include "tokenizer/mapped_memory.hpp"
#include "tokenizer/rank_table.hpp"

namespace condensa {

namespace piece_key_detail {

// The bits of a piece of each length up to 16 in its first and its second little-endian word.
struct KeyMask {
  std::uint64_t a;
  std::uint64_t b;
};

constexpr std::uint64_t low_bytes(std::size_t n) {
  return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

constexpr auto kMasks = [] {
  std::array<KeyMask, 17> masks{};
  for (std::size_t len = 0; len <= 16; ++len)
    masks[len] = {low_bytes(len), len > 8 ? low_bytes(len - 8) : 0};
  return masks;
}();

}  // namespace piece_key_detail

// Token counts of pieces seen before, one table per thread and encoder (no locks; not shared).
// Text repeats its pieces over and over: keywords, names and indentation in source (short
// pieces), whole identifiers that cl100k does not cut at case changes (up to kLongestMidPiece
// bytes), the clauses of Chinese and Japanese text, which run between punctuation marks without a
// split point (up to kLongestCachedPiece bytes), and runs of one byte (alignment, comment rulers).
// Each table holds the piece's bytes, so an answer is always the count of exactly that piece;
// `count_piece` makes the count on a miss. The tables start as zero pages (an empty entry has
// length 0, which no looked-up piece has), made resident as they are written.
//
// Each table starts small, on 4 KiB pages, and grows fourfold (keeping what it holds) each time
// it has missed half as often as it has entries (the first tables of longer pieces, which start
// smaller still, to their usual first size), up to its largest size, but only where growing
// pays: when it misses often (one piece in six or more: Chinese, Japanese and Korean text, whose
// clauses come back a page later; a table of longer pieces then grows eightfold), or when its
// thread has counted 16 bytes of text for each byte of the grown table (a large tree of code, whose
// distinct pieces outnumber the first tables). A thread that counts a few megabytes of code once,
// its share of a small folder's block, misses mostly on pieces it meets for the first time; a
// larger table would not save those merges, and eight such threads would hold tens of megabytes
// more.
class PieceCountCache {
 public:
  static constexpr std::size_t kLongestShortPiece = 16;
  static constexpr std::size_t kLongestMidPiece = 56;
  static constexpr std::size_t kLongestCachedPiece = 184;
  static_assert(kLongestShortPiece + 1 == piece_key_detail::kMasks.size());

  // Pieces of 1 to kLongestShortPiece bytes; `text_end` ends the bytes that may be read.
  template <typename Count>
  std::uint32_t count_short(const unsigned char* piece, std::size_t len,
                            const unsigned char* text_end, Count count_piece) {
    std::uint64_t a, b;
    if (text_end - piece >= 16) {
      // Two whole words, cut to the piece: no branch on its length.
      a = load64(piece) & piece_key_detail::kMasks[len].a;
      b = load64(piece + 8) & piece_key_detail::kMasks[len].b;
    } else {
      a = len <= 8 ? RankTable::load_short(piece, len) : load64(piece);
      b = len <= 8 ? 0 : RankTable::load_short(piece + 8, len - 8);
    }
    const std::uint64_t hash = short_hash(a, b, len);
    const ShortEntry* found = short_.find_in_first_pair(hash, [&](const ShortEntry& entry) {
      return entry.len == len && entry.a == a && entry.b == b;
    });
    if (found != nullptr)
      return found->count;
    const auto tokens = static_cast<std::uint32_t>(count_piece());
    if (!short_.missed(counted_bytes_))
      short_.place_for(hash) = {a, b, static_cast<std::uint32_t>(len), tokens};
    return tokens;
  }

  // Pieces of kLongestShortPiece + 1 to kLongestCachedPiece bytes: those up to kLongestMidPiece
  // in one cache line each, longer ones in three.
  template <typename Count>
  std::uint32_t count_long(const unsigned char* piece, std::size_t len, Count count_piece) {
    const std::uint64_t h = RankTable::hash_long(piece, len) >> 40;
    if (len <= kLongestMidPiece)
      return count_stored(mid_, h, piece, len, counted_bytes_, count_piece);
    return count_stored(long_, h, piece, len, counted_bytes_, count_piece);
  }

  // Notes text its thread is about to count: the tables grow with the text counted.
  void note_text(std::size_t bytes) { counted_bytes_ += bytes; }

  // Pieces of more than kLongestShortPiece bytes that missed, as the encoder notes them.
  void note_long_miss() { ++long_misses_; }
  std::size_t long_misses() const { return long_misses_; }

  // The merges of the pieces that miss (and of every longer piece) look pairs up here first.
  MergeMemo& merges() { return merges_; }

  // A run of one byte costs many merges, and its count depends only on the byte and the length.
  template <typename Count>
  std::uint32_t count_run(unsigned char byte, std::size_t len, Count count_piece) {
    const std::uint64_t key = (std::uint64_t{len} << 8) | byte;
    if (auto found = runs_.find(key); found != runs_.end())
      return found->second;
    const auto tokens = static_cast<std::uint32_t>(count_piece());
    if (runs_.size() >= kMostRuns)
      runs_.clear();
    runs_.emplace(key, tokens);
    return tokens;
  }

 private:
  // Chinese, Japanese and Korean text of a megabyte has about 15,000 distinct short pieces and
  // 10,000 distinct longer ones; the headers of a Linux system (260 MB) about 300,000 distinct
  // pieces of up to 16 bytes and, cut by cl100k, 60,000 of 17 to 56, whose merges cost a
  // microsecond or two each. Each table is two-way: a piece may sit in either entry of its pair,
  // the one looked up last first, so two pieces that share a slot no longer evict each other on
  // every pass.
  static constexpr std::size_t kShortEntries = 16384;
  static constexpr std::size_t kMostShortEntries = 262144;
  static constexpr std::size_t kMidEntries = 4096;
  static constexpr std::size_t kMostMidEntries = 65536;
  static constexpr std::size_t kLongEntries = 512;
  static constexpr std::size_t kMostLongEntries = 8192;
  // The tables of longer pieces start smaller than their usual first size (kMidEntries,
  // kLongEntries): a thread's share of a folder of code has a few hundred distinct pieces of 17 to
  // 184 bytes, which these hold, and the rest of the usual size would only be resident beside them
  // (2 MiB for eight threads). Text with more of them (Chinese, Japanese and Korean, a large tree
  // of code) grows them to the usual size first, and from there as before.
  static constexpr std::size_t kFirstMidEntries = 1024;
  static constexpr std::size_t kFirstLongEntries = 128;
  static constexpr std::size_t kMostRuns = 4096;

  struct ShortEntry {
    std::uint64_t a;
    std::uint64_t b;
    std::uint32_t len;
    std::uint32_t count;
  };
  template <std::size_t kLongest>
  struct alignas(64) StoredEntry {
    std::uint32_t len;
    std::uint32_t count;
    unsigned char bytes[kLongest];
  };
  static_assert(sizeof(StoredEntry<kLongestMidPiece>) == 64);
  static_assert(sizeof(StoredEntry<kLongestCachedPiece>) == 192);
  struct Tables {
    ShortEntry short_entries[kShortEntries];
    StoredEntry<kLongestMidPiece> mid_entries[kFirstMidEntries];
    StoredEntry<kLongestCachedPiece> long_entries[kFirstLongEntries];
  };
  // Each table's first entries fill whole 4 KiB pages, so that they go back whole once it grows.
  static_assert(sizeof(ShortEntry) * kShortEntries % 4096 == 0);
  static_assert(sizeof(StoredEntry<kLongestMidPiece>) * kFirstMidEntries % 4096 == 0);
  static_assert(sizeof(StoredEntry<kLongestCachedPiece>) * kFirstLongEntries % 4096 == 0);

  // The hash bits a pair is picked by (those a lookup gives `look_up`).
  static std::uint64_t short_hash(std::uint64_t a, std::uint64_t b, std::size_t len) {
    return ((a ^ (b * 0x9E3779B97F4A7C15ull) ^ len) * 0xbf58476d1ce4e5b9ull) >> 40;
  }
  static std::uint64_t hash_of(const ShortEntry& entry) {
    return short_hash(entry.a, entry.b, entry.len);
  }
  template <std::size_t kLongest>
  static std::uint64_t hash_of(const StoredEntry<kLongest>& entry) {
    return RankTable::hash_long(entry.bytes, entry.len) >> 40;
  }

  // One table's entries: at first those in `tables_`, then, after each growth, four times as many
  // (at most `most_entries`) in memory of their own, with the entries held before moved in. The
  // memory of the entries left behind goes back. The first growth goes to `first_grown_entries`
  // instead where that is given (a table that starts smaller than its usual first size).
  template <typename Entry, bool kTwoPairs>
  class Table {
   public:
    Table(Entry* first, std::size_t entries, std::size_t most_entries,
          std::size_t first_grown_entries = 0)
        : entries_(first),
          pair_mask_(entries - 2),
          most_entries_(most_entries),
          first_grown_entries_(first_grown_entries) {}

    // The entry of the hash's first pair that `matches`, or null; the entry looked up last is in
    // front.
    template <typename Matches>
    const Entry* find_in_first_pair(std::uint64_t hash, Matches matches) {
      ++lookups_;
      Entry* set = first_pair(hash);
      if (matches(set[0]))
        return &set[0];
      if (matches(set[1])) {
        std::swap(set[0], set[1]);
        return &set[0];
      }
      return nullptr;
    }
    // The same in its other pair, where pieces go whose first pair was full.
    template <typename Matches>
    const Entry* find_in_other_pair(std::uint64_t hash, Matches matches) const {
      static_assert(kTwoPairs);
      const Entry* set = other_pair(hash);
      if (matches(set[0]))
        return &set[0];
      if (matches(set[1]))
        return &set[1];
      return nullptr;
    }

    // Where a piece of this hash that missed goes: an empty entry of its pairs, else the second
    // entry of its first pair.
    Entry& place_for(std::uint64_t hash) {
      Entry* empty = empty_for(hash);
      return empty != nullptr ? *empty : first_pair(hash)[1];
    }

    // Notes a miss; true when the table has just grown (and so the pair looked up is stale).
    bool missed(std::size_t counted_bytes) {
      if (++misses_ < (pair_mask_ + 2) / 2 || pair_mask_ + 2 >= most_entries_)
        return false;
      const bool misses_often = misses_ * 6 >= lookups_;
      const std::size_t factor = kTwoPairs && misses_often ? 8 : 4;
      const std::size_t entries = grown_ == nullptr && first_grown_entries_ > 0
                                      ? first_grown_entries_
                                      : std::min(most_entries_, factor * (pair_mask_ + 2));
      const bool text_is_large = counted_bytes / 16 >= entries * sizeof(Entry);
      if (!misses_often && !text_is_large) {
        // Not yet: judged afresh after as many misses again.
        misses_ = 0;
        lookups_ = 0;
        return false;
      }
      grow(entries);
      return true;
    }

   private:
    // In a table of longer pieces, each piece has two pairs: a third piece whose first pair is
    // full goes to its other one, so that a table some way from full seldom has pieces that take
    // turns evicting each other. (A megabyte of Chinese, Japanese and Korean text, counted again,
    // missed one middle piece in twenty in a table a third full with one pair a piece, and such a
    // piece's merge costs microseconds.) A short piece merges in a fraction of that, and a second
    // look-up on the hits that need it cost code's count more than the misses it saves.
    Entry* first_pair(std::uint64_t hash) const { return entries_ + (hash & pair_mask_); }
    Entry* other_pair(std::uint64_t hash) const {
      return entries_ + (((hash + 1) * 0x9E3779B97F4A7C15ull >> 40) & pair_mask_);
    }
    Entry* empty_for(std::uint64_t hash) const {
      Entry* set = first_pair(hash);
      if (set[0].len == 0)
        return &set[0];
      if (set[1].len == 0)
        return &set[1];
      if constexpr (kTwoPairs) {
        set = other_pair(hash);
        if (set[0].len == 0)
          return &set[0];
        if (set[1].len == 0)
          return &set[1];
      }
      return nullptr;
    }

    [[gnu::noinline, gnu::cold]] void grow(std::size_t entries) {
      // Under a huge page, 4 KiB pages. A table grows only once it is well used: it is made
      // resident for writing at once (see MappedMemory).
      const std::size_t bytes = entries * sizeof(Entry);
      auto memory = std::make_unique<MappedMemory>(bytes,
                                                   bytes < MappedMemory::kHugePageBytes
                                                       ? MappedMemory::Pages::kSmall
                                                       : MappedMemory::Pages::kHuge,
                                                   MappedMemory::Residency::kWritableNow);
      Entry* const held = entries_;
      const std::size_t held_entries = pair_mask_ + 2;
      entries_ = static_cast<Entry*>(memory->data());
      pair_mask_ = entries - 2;
      // Most recently used first, so that pairs of the grown table that fill keep those.
      for (std::size_t way = 0; way < 2; ++way) {
        for (std::size_t i = way; i < held_entries; i += 2) {
          if (held[i].len == 0)
            continue;
          if (Entry* empty = empty_for(hash_of(held[i])); empty != nullptr)
            *empty = held[i];
        }
      }
      if (grown_ == nullptr)
        release_pages(held, held_entries * sizeof(Entry));
      grown_ = std::move(memory);
      misses_ = 0;
      lookups_ = 0;
    }

    Entry* entries_;
    std::size_t pair_mask_;  // the entry count less 2: the first entry of each pair
    std::size_t most_entries_;
    std::size_t first_grown_entries_;
    std::size_t misses_ = 0;   // since the table last grew or was judged
    std::size_t lookups_ = 0;  // the same
    std::unique_ptr<MappedMemory> grown_;
  };

  template <std::size_t kLongest, typename Count>
  static std::uint32_t count_stored(Table<StoredEntry<kLongest>, true>& table, std::uint64_t hash,
                                    const unsigned char* piece, std::size_t len,
                                    std::size_t counted_bytes, Count count_piece) {
    auto matches = [&](const StoredEntry<kLongest>& entry) {
      return entry.len == len && std::memcmp(entry.bytes, piece, len) == 0;
    };
    if (const StoredEntry<kLongest>* found = table.find_in_first_pair(hash, matches))
      return found->count;
    return missed_first_pair(table, hash, matches, piece, len, counted_bytes, count_piece);
  }

  // The rest of a lookup, where the first pair has not got the piece: out of the way of the hits.
  template <std::size_t kLongest, typename Matches, typename Count>
  [[gnu::noinline]] static std::uint32_t missed_first_pair(
      Table<StoredEntry<kLongest>, true>& table, std::uint64_t hash, Matches matches,
      const unsigned char* piece, std::size_t len, std::size_t counted_bytes, Count count_piece) {
    if (const StoredEntry<kLongest>* found = table.find_in_other_pair(hash, matches))
      return found->count;
    const auto tokens = static_cast<std::uint32_t>(count_piece());
    if (table.missed(counted_bytes))
      return tokens;
    StoredEntry<kLongest>& entry = table.place_for(hash);
    entry.len = static_cast<std::uint32_t>(len);
    entry.count = tokens;
    std::memcpy(entry.bytes, piece, len);
    return tokens;
  }

  static std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }

  // Every thread that counts looks up and fills its own tables at random from its first piece:
  // resident for writing at once (see MappedMemory).
  MappedMemory tables_memory_{sizeof(Tables), MappedMemory::Pages::kSmall,
                              MappedMemory::Residency::kWritableNow};
  std::size_t counted_bytes_ = 0;
  std::size_t long_misses_ = 0;
  Tables* tables_ = static_cast<Tables*>(tables_memory_.data());
  Table<ShortEntry, false> short_{tables_->short_entries, kShortEntries, kMostShortEntries};
  Table<StoredEntry<kLongestMidPiece>, true> mid_{tables_->mid_entries, kFirstMidEntries,
                                                  kMostMidEntries, kMidEntries};
  Table<StoredEntry<kLongestCachedPiece>, true> long_{tables_->long_entries, kFirstLongEntries,
                                                      kMostLongEntries, kLongEntries};
  MergeMemo merges_;
  std::unordered_map<std::uint64_t, std::uint32_t> runs_;
};

}  // namespace condensa
