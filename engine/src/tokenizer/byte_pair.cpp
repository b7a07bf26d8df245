#include "tokenizer/byte_pair.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace condensa {
namespace {

std::size_t count_short_piece(const RankTable& ranks, const unsigned char* piece, std::size_t len) {
  // Parts are named by their first byte; next[i] is where the part after part i starts, and
  // pair_ranks[i] is the rank of part i merged with that next part.
  std::uint8_t next[kShortPieceLimit + 1];
  std::uint32_t pair_ranks[kShortPieceLimit + 1];
  for (std::size_t i = 0; i < len; ++i)
    next[i] = static_cast<std::uint8_t>(i + 1);
  for (std::size_t i = 0; i + 1 < len; ++i)
    pair_ranks[i] = ranks.rank_of(piece + i, 2);
  pair_ranks[len - 1] = kNoRank;

  auto rank_with_next = [&](std::size_t i) {
    const std::size_t j = next[i];
    return j < len ? ranks.rank_of(piece + i, next[j] - i) : kNoRank;
  };

  std::size_t parts = len;
  while (parts > 1) {
    std::uint32_t best = kNoRank;
    std::size_t best_at = 0, before_best = len;
    for (std::size_t i = 0, before = len; i < len; before = i, i = next[i]) {
      if (pair_ranks[i] < best) {
        best = pair_ranks[i];
        best_at = i;
        before_best = before;
      }
    }
    if (best == kNoRank)
      break;
    next[best_at] = next[next[best_at]];
    --parts;
    pair_ranks[best_at] = rank_with_next(best_at);
    if (before_best < len)
      pair_ranks[before_best] = rank_with_next(before_best);
  }
  return parts;
}

}  // namespace

namespace {

// A four-ary min-heap over the live parts, one entry a part, keyed by (rank of the part merged with
// its next part, start of the part): the lowest rank comes first, the leftmost of equal ranks
// first. Keys change in place, so no stale entries pile up; a node's four children share a cache
// line, which is what counts on pieces of a megabyte.
class PartHeap {
 public:
  explicit PartHeap(std::uint32_t parts) : slot_of_(parts, kAbsent) { keys_.reserve(parts); }

  static std::uint64_t key(std::uint32_t rank, std::uint32_t part) {
    return (std::uint64_t{rank} << 32) | part;
  }

  // Adds a key without ordering; heapify() orders everything appended so far.
  void append(std::uint64_t k) {
    slot_of_[static_cast<std::uint32_t>(k)] = static_cast<std::uint32_t>(keys_.size());
    keys_.push_back(k);
  }
  void heapify() {
    for (std::size_t i = keys_.size() / 4 + 1; i-- > 0;)
      sift_down(i);
  }

  bool empty() const { return keys_.empty(); }
  std::uint64_t top() const { return keys_.front(); }

  // Sets the part's key, adding, moving or (with kNoRank) removing its entry.
  void set(std::uint32_t part, std::uint32_t rank) {
    const std::uint32_t slot = slot_of_[part];
    if (rank == kNoRank) {
      if (slot != kAbsent)
        remove_at(slot);
      return;
    }
    const std::uint64_t k = key(rank, part);
    if (slot == kAbsent) {
      keys_.push_back(k);
      place(keys_.size() - 1, k);
      sift_up(keys_.size() - 1);
      return;
    }
    const std::uint64_t old = keys_[slot];
    keys_[slot] = k;
    if (k < old)
      sift_up(slot);
    else
      sift_down(slot);
  }

 private:
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

  void place(std::size_t slot, std::uint64_t k) {
    keys_[slot] = k;
    slot_of_[static_cast<std::uint32_t>(k)] = static_cast<std::uint32_t>(slot);
  }

  void remove_at(std::uint32_t slot) {
    slot_of_[static_cast<std::uint32_t>(keys_[slot])] = kAbsent;
    const std::uint64_t last = keys_.back();
    keys_.pop_back();
    if (slot == keys_.size())
      return;
    const std::uint64_t old = keys_[slot];
    place(slot, last);
    if (last < old)
      sift_up(slot);
    else
      sift_down(slot);
  }

  void sift_up(std::size_t i) {
    const std::uint64_t k = keys_[i];
    while (i > 0) {
      const std::size_t parent = (i - 1) / 4;
      if (keys_[parent] <= k)
        break;
      place(i, keys_[parent]);
      i = parent;
    }
    place(i, k);
  }

  void sift_down(std::size_t i) {
    const std::size_t n = keys_.size();
    if (i >= n)
      return;
    const std::uint64_t k = keys_[i];
    for (;;) {
      const std::size_t first = 4 * i + 1;
      if (first >= n)
        break;
      std::size_t best = first;
      const std::size_t last = first + 4 < n ? first + 4 : n;
      for (std::size_t c = first + 1; c < last; ++c)
        if (keys_[c] < keys_[best])
          best = c;
      if (keys_[best] >= k)
        break;
      place(i, keys_[best]);
      i = best;
    }
    place(i, k);
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> slot_of_;
};

}  // namespace

std::size_t count_piece_tokens_by_heap(const RankTable& ranks, const unsigned char* piece,
                                       std::size_t len) {
  if (len <= 1)
    return len;
  if (len >= 0xFFFFFFFFu)
    throw std::length_error("piece too long to merge");
  const auto n = static_cast<std::uint32_t>(len);
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // Parts are named by their first byte; next and prev link the live ones.
  std::vector<std::uint32_t> next(n), prev(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    next[i] = i + 1;
    prev[i] = i == 0 ? kNone : i - 1;
  }
  auto rank_with_next = [&](std::uint32_t i) {
    const std::uint32_t j = next[i];
    if (j >= n)
      return kNoRank;
    return ranks.rank_of(piece + i, next[j] - i);
  };

  PartHeap heap(n);
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    const std::uint32_t rank = ranks.rank_of(piece + i, 2);
    if (rank != kNoRank)
      heap.append(PartHeap::key(rank, i));
  }
  heap.heapify();

  std::size_t parts = n;
  while (!heap.empty()) {
    const auto i = static_cast<std::uint32_t>(heap.top());
    const std::uint32_t j = next[i];
    heap.set(j, kNoRank);
    next[i] = next[j];
    if (next[j] < n)
      prev[next[j]] = i;
    --parts;
    heap.set(i, rank_with_next(i));
    if (prev[i] != kNone)
      heap.set(prev[i], rank_with_next(prev[i]));
  }
  return parts;
}

std::size_t count_piece_tokens(const RankTable& ranks, const unsigned char* piece,
                               std::size_t len) {
  if (len <= 1)
    return len;
  if (ranks.rank_of(piece, len) != kNoRank)
    return 1;
  if (len <= kShortPieceLimit)
    return count_short_piece(ranks, piece, len);
  return count_piece_tokens_by_heap(ranks, piece, len);
}

}  // namespace condensa
