#include "tokenizer/byte_pair.hpp"

#include <algorithm>
#include <cstring>
#include <queue>
#include <stdexcept>
#include <vector>

namespace condensa {
namespace {

std::size_t count_short_piece(const RankTable& ranks, const unsigned char* piece, std::size_t len) {
  // starts[i] is where part i begins; pair_ranks[i] is the rank of parts i and i + 1 merged.
  std::uint32_t starts[kShortPieceLimit + 1];
  std::uint32_t pair_ranks[kShortPieceLimit + 1];
  std::size_t parts = len;
  for (std::size_t i = 0; i <= len; ++i)
    starts[i] = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i + 1 < len; ++i)
    pair_ranks[i] = ranks.rank_of(piece + i, 2);
  pair_ranks[len - 1] = kNoRank;

  auto merged_rank = [&](std::size_t i) {
    return i + 2 <= parts ? ranks.rank_of(piece + starts[i], starts[i + 2] - starts[i]) : kNoRank;
  };

  while (parts > 1) {
    std::uint32_t best = kNoRank;
    std::size_t best_at = 0;
    for (std::size_t i = 0; i + 1 < parts; ++i) {
      if (pair_ranks[i] < best) {
        best = pair_ranks[i];
        best_at = i;
      }
    }
    if (best == kNoRank)
      break;
    std::memmove(starts + best_at + 1, starts + best_at + 2,
                 (parts - best_at - 1) * sizeof(std::uint32_t));
    std::memmove(pair_ranks + best_at + 1, pair_ranks + best_at + 2,
                 (parts - best_at - 2) * sizeof(std::uint32_t));
    --parts;
    pair_ranks[parts - 1] = kNoRank;
    pair_ranks[best_at] = merged_rank(best_at);
    if (best_at > 0)
      pair_ranks[best_at - 1] = merged_rank(best_at - 1);
  }
  return parts;
}

}  // namespace

std::size_t count_piece_tokens_by_heap(const RankTable& ranks, const unsigned char* piece,
                                       std::size_t len) {
  if (len <= 1)
    return len;
  if (len >= 0xFFFFFFFFu)
    throw std::length_error("piece too long to merge");
  const auto n = static_cast<std::uint32_t>(len);
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // Parts are named by their first byte; next/prev link the live ones.
  std::vector<std::uint32_t> next(n), prev(n), pair_rank(n);
  std::vector<bool> alive(n, true);
  for (std::uint32_t i = 0; i < n; ++i) {
    next[i] = i + 1;
    prev[i] = i == 0 ? kNone : i - 1;
  }
  auto rank_with_next = [&](std::uint32_t i) {
    const std::uint32_t j = next[i];
    if (j >= n)
      return kNoRank;
    const std::uint32_t stop = next[j];
    return ranks.rank_of(piece + i, stop - i);
  };

  using HeapEntry = std::uint64_t;  // rank in the high half, part start in the low half
  std::vector<HeapEntry> storage;
  storage.reserve(n);
  std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<>> heap(std::greater<>{},
                                                                              std::move(storage));
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    pair_rank[i] = ranks.rank_of(piece + i, 2);
    if (pair_rank[i] != kNoRank)
      heap.push((HeapEntry{pair_rank[i]} << 32) | i);
  }
  pair_rank[n - 1] = kNoRank;

  std::size_t parts = n;
  while (!heap.empty()) {
    const HeapEntry top = heap.top();
    heap.pop();
    const auto rank = static_cast<std::uint32_t>(top >> 32);
    const auto i = static_cast<std::uint32_t>(top);
    if (!alive[i] || pair_rank[i] != rank)
      continue;  // stale: the pair has changed since
    const std::uint32_t j = next[i];
    alive[j] = false;
    next[i] = next[j];
    if (next[j] < n)
      prev[next[j]] = i;
    --parts;
    pair_rank[i] = rank_with_next(i);
    if (pair_rank[i] != kNoRank)
      heap.push((HeapEntry{pair_rank[i]} << 32) | i);
    const std::uint32_t h = prev[i];
    if (h != kNone) {
      pair_rank[h] = rank_with_next(h);
      if (pair_rank[h] != kNoRank)
        heap.push((HeapEntry{pair_rank[h]} << 32) | h);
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
