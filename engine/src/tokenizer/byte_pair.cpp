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

// A four-ary min-heap of 64-bit keys: half the depth of a binary heap, and a node's children share
// one cache line, which is what counts on pieces of a megabyte.
class QuaternaryHeap {
 public:
  explicit QuaternaryHeap(std::vector<std::uint64_t> keys) : keys_(std::move(keys)) {
    for (std::size_t i = keys_.size() / 4 + 1; i-- > 0;)
      sift_down(i);
  }
  bool empty() const { return keys_.empty(); }
  std::uint64_t top() const { return keys_.front(); }

  void pop() {
    keys_.front() = keys_.back();
    keys_.pop_back();
    if (!keys_.empty())
      sift_down(0);
  }

  void push(std::uint64_t key) {
    std::size_t i = keys_.size();
    keys_.push_back(key);
    while (i > 0) {
      const std::size_t parent = (i - 1) / 4;
      if (keys_[parent] <= key)
        break;
      keys_[i] = keys_[parent];
      i = parent;
    }
    keys_[i] = key;
  }

 private:
  void sift_down(std::size_t i) {
    const std::size_t n = keys_.size();
    if (i >= n)
      return;
    const std::uint64_t key = keys_[i];
    for (;;) {
      const std::size_t first = 4 * i + 1;
      if (first >= n)
        break;
      std::size_t best = first;
      const std::size_t last = first + 4 < n ? first + 4 : n;
      for (std::size_t c = first + 1; c < last; ++c)
        if (keys_[c] < keys_[best])
          best = c;
      if (keys_[best] >= key)
        break;
      keys_[i] = keys_[best];
      i = best;
    }
    keys_[i] = key;
  }

  std::vector<std::uint64_t> keys_;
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
  constexpr std::uint32_t kGone = 0xFFFFFFFEu;
  // Parts are named by their first byte; next/prev link the live ones, and a merged-away part's
  // pair rank reads kGone.
  std::vector<std::uint32_t> next(n), prev(n), pair_rank(n);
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

  // Keys hold the rank in the high half and the part's start in the low half, so the heap yields
  // the lowest rank first and the leftmost of equal ranks first.
  std::vector<std::uint64_t> keys;
  keys.reserve(n);
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    pair_rank[i] = ranks.rank_of(piece + i, 2);
    if (pair_rank[i] != kNoRank)
      keys.push_back((std::uint64_t{pair_rank[i]} << 32) | i);
  }
  pair_rank[n - 1] = kNoRank;
  QuaternaryHeap heap(std::move(keys));

  std::size_t parts = n;
  while (!heap.empty()) {
    const std::uint64_t top = heap.top();
    heap.pop();
    const auto rank = static_cast<std::uint32_t>(top >> 32);
    const auto i = static_cast<std::uint32_t>(top);
    if (pair_rank[i] != rank)
      continue;  // stale: the pair has changed or gone since
    const std::uint32_t j = next[i];
    pair_rank[j] = kGone;
    next[i] = next[j];
    if (next[j] < n)
      prev[next[j]] = i;
    --parts;
    pair_rank[i] = rank_with_next(i);
    if (pair_rank[i] != kNoRank)
      heap.push((std::uint64_t{pair_rank[i]} << 32) | i);
    const std::uint32_t h = prev[i];
    if (h != kNone) {
      pair_rank[h] = rank_with_next(h);
      if (pair_rank[h] != kNoRank)
        heap.push((std::uint64_t{pair_rank[h]} << 32) | h);
    }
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
