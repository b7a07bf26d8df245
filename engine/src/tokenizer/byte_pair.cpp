#include "tokenizer/byte_pair.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <queue>
#include <stdexcept>
#include <vector>

#include "tokenizer/mapped_memory.hpp"

namespace condensa {
namespace {

// Pieces of up to this many bytes merge by scanning their parts for the lowest pair on each merge:
// at this size the scan, bounded by a constant, costs less than keeping a heap.
constexpr std::size_t kTinyPieceLimit = 32;

std::size_t count_tiny_piece(const RankTable& ranks, const unsigned char* piece, std::size_t len,
                             MergeMemo* memo) {
  if (len > kTinyPieceLimit)
    __builtin_unreachable();  // the caller's choice; it tells the compiler the arrays are large
                              // enough
  // Parts are named by their first byte; next[i] is where the part after part i starts,
  // pair_ranks[i] is the rank of part i merged with that next part and tokens[i] part i's rank.
  std::uint8_t next[kTinyPieceLimit];
  std::uint32_t pair_ranks[kTinyPieceLimit];
  std::uint32_t tokens[kTinyPieceLimit];
  for (std::size_t i = 0; i < len; ++i) {
    next[i] = static_cast<std::uint8_t>(i + 1);
    tokens[i] = ranks.rank_of_byte(piece[i]);
  }
  for (std::size_t i = 0; i + 1 < len; ++i)
    pair_ranks[i] = ranks.rank_of_pair(piece[i], piece[i + 1]);
  pair_ranks[len - 1] = kNoRank;

  auto rank_with_next = [&](std::size_t i) {
    const std::size_t j = next[i];
    if (j >= len)
      return kNoRank;
    auto look_up = [&] { return ranks.rank_of(piece + i, next[j] - i); };
    return memo ? memo->rank(tokens[i], tokens[j], look_up) : look_up();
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
    tokens[best_at] = best;
    --parts;
    pair_ranks[best_at] = rank_with_next(best_at);
    if (before_best < len)
      pair_ranks[before_best] = rank_with_next(before_best);
  }
  return parts;
}

// The merge of a piece of up to kShortPieceLimit bytes, its state on the stack. Parts are named by
// their first byte and linked both ways; pair_ranks[i] is the rank of part i merged with the part
// after it, and tokens[i] part i's own rank. A binary heap holds a (rank, start) key for every
// pair given a rank; the least key is the lowest-ranked pair, leftmost among equals. A key whose
// part has changed since is skipped when it comes up: a part and the part after it only grow, so
// a start never has the same rank twice, and a part merged into the one before it has no rank any
// more. Each merge costs two rank lookups and two heap steps, whatever the piece's length.
std::size_t count_short_piece(const RankTable& ranks, const unsigned char* piece, std::size_t len,
                              MergeMemo* memo) {
  using Part = std::uint16_t;
  static_assert(kShortPieceLimit < 0xFFFF);
  Part next[kShortPieceLimit];
  Part before[kShortPieceLimit];
  std::uint32_t pair_ranks[kShortPieceLimit];
  std::uint32_t tokens[kShortPieceLimit];
  std::uint64_t heap[3 * kShortPieceLimit];
  std::size_t queued = 0;
  auto key = [](std::uint32_t rank, std::size_t part) {
    return (std::uint64_t{rank} << 32) | part;
  };
  for (std::size_t i = 0; i < len; ++i) {
    next[i] = static_cast<Part>(i + 1);
    before[i] = static_cast<Part>(i - 1);
    tokens[i] = ranks.rank_of_byte(piece[i]);
  }
  for (std::size_t i = 0; i + 1 < len; ++i) {
    pair_ranks[i] = ranks.rank_of_pair(piece[i], piece[i + 1]);
    if (pair_ranks[i] != kNoRank)
      heap[queued++] = key(pair_ranks[i], i);
  }
  pair_ranks[len - 1] = kNoRank;
  std::make_heap(heap, heap + queued, std::greater<>());
  // The rank of the parts from `left` to `end` merged, `left` ending where `right` starts.
  auto merged_rank = [&](std::size_t left, std::size_t right, std::size_t end) {
    auto look_up = [&] { return ranks.rank_of(piece + left, end - left); };
    return memo ? memo->rank(tokens[left], tokens[right], look_up) : look_up();
  };

  std::size_t parts = len;
  while (queued > 0) {
    std::pop_heap(heap, heap + queued, std::greater<>());
    const std::uint64_t top = heap[--queued];
    const std::size_t part = static_cast<std::uint32_t>(top);
    if (pair_ranks[part] != top >> 32)
      continue;
    const std::size_t gone = next[part];
    const std::size_t after = next[gone];
    next[part] = static_cast<Part>(after);
    tokens[part] = pair_ranks[part];
    pair_ranks[gone] = kNoRank;
    --parts;
    if (after < len) {
      before[after] = static_cast<Part>(part);
      pair_ranks[part] = merged_rank(part, after, next[after]);
      if (pair_ranks[part] != kNoRank) {
        heap[queued++] = key(pair_ranks[part], part);
        std::push_heap(heap, heap + queued, std::greater<>());
      }
    } else {
      pair_ranks[part] = kNoRank;
    }
    if (part != 0) {
      const std::size_t left = before[part];
      pair_ranks[left] = merged_rank(left, part, after);
      if (pair_ranks[left] != kNoRank) {
        heap[queued++] = key(pair_ranks[left], left);
        std::push_heap(heap, heap + queued, std::greater<>());
      }
    }
  }
  return parts;
}

}  // namespace

namespace {

// Uninitialised memory for one merge. Blocks of 1 MiB and more are mapped on their own with huge
// pages: a long piece otherwise spends a sixth of its merge in page faults, a piece of tens of
// megabytes as long as in merging.
class ScratchMemory {
 public:
  explicit ScratchMemory(std::size_t bytes) {
    if (bytes >= kMappedFrom) {
      mapped_.emplace(bytes);
      data_ = mapped_->data();
    } else {
      data_ = ::operator new(bytes);
    }
  }
  ~ScratchMemory() {
    if (!mapped_)
      ::operator delete(data_);
  }
  ScratchMemory(const ScratchMemory&) = delete;
  ScratchMemory& operator=(const ScratchMemory&) = delete;

  void* data() const { return data_; }

 private:
  static constexpr std::size_t kMappedFrom = std::size_t{1} << 20;
  std::optional<MappedMemory> mapped_;
  void* data_ = nullptr;
};

// The state of one long piece's merge: one word a byte of the piece. Parts are named by their
// first byte, whose word holds the part's length less one (every part is a token, and the longest
// token of either encoding is 128 bytes), the rank of the part merged with the next one (kNoPair
// when that is no token or there is no next part) and whether the heap holds the part under that
// rank. A byte inside a part holds kInside.
//
// The merge always takes the pair of least (rank, start). That pair is a local minimum: less than
// the pairs on either side of it. Only local minima go into the heap, which keeps it small on the
// long runs that make long pieces (one run of a letter has one local minimum at a time) and keeps
// its work near the front of the piece, where the merges are.
class LongPieceMerge {
 public:
  enum class Order { kHeap, kRounds };

  LongPieceMerge(const RankTable& ranks, const unsigned char* piece, std::uint32_t len,
                 Order order = Order::kHeap)
      : ranks_(ranks),
        piece_(piece),
        len_(len),
        state_(std::size_t{len} * (order == Order::kRounds ? 2 : 1) * sizeof(std::uint32_t)),
        word_(static_cast<std::uint32_t*>(state_.data())),
        token_(order == Order::kRounds ? word_ + len : nullptr) {
    if (ranks.size() >= kNoPair)
      throw std::length_error("too many ranks to merge long pieces");
    for (std::uint32_t i = 0; i + 1 < len; ++i)
      word_[i] = part_word(1, ranks_.rank_of_pair(piece[i], piece[i + 1]));
    word_[len - 1] = part_word(1, kNoRank);
    if (order == Order::kRounds) {
      for (std::uint32_t i = 0; i < len; ++i)
        token_[i] = ranks_.rank_of_byte(piece[i]);
      return;
    }
    // No two local minima are neighbours: the heap starts with at most half the parts and seldom
    // grows past that, so it is not copied as it fills.
    heap_.reserve(len / 2 + 1);
    for (std::uint32_t i = 0; i + 1 < len; ++i)
      append_if_local_minimum(i, i == 0 ? kNone : i - 1, i + 1);
    std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
  }

  static constexpr std::size_t kRanksFellInARound = ~std::size_t{0};

  // The same merges taken a rank at a time: each round takes the least rank any pair has and
  // merges every pair of that rank, left to right. That is the heap's order as long as no merge
  // makes a pair ranked below the round's: a merge's new pairs are longer than its token, so none
  // has the round's rank, and the next pair of that rank is the next one to the right. A piece of
  // few distinct pairs (a cycle of common letters, where no cut is possible) so merges in long
  // straight sweeps instead of one heap step a merge. Gives kRanksFellInARound, its state spent,
  // when a merge did make a lower-ranked pair (the vocabularies allow it).
  std::size_t count_in_rounds(MergeMemo* memo) {
    // Pairs of the parts' tokens through the memo: a piece of few distinct pairs asks the same
    // ones over and over.
    auto set_pair = [&](std::uint32_t part, std::uint32_t length, std::uint32_t next) {
      if (memo == nullptr || next >= len_)
        return set_part(part, length, next);
      auto look_up = [&] { return ranks_.rank_of(piece_ + part, length + length_of(next)); };
      const std::uint32_t rank = memo->rank(token_[part], token_[next], look_up);
      word_[part] = part_word(length, rank);
    };
    // Each rank's bucket number, 0 for none: zero pages, only those of the ranks met are touched.
    MappedMemory bucket_of_memory(ranks_.size() * sizeof(std::uint32_t));
    auto* bucket_of = static_cast<std::uint32_t*>(bucket_of_memory.data());
    struct Bucket {
      std::uint32_t first = 0, end = 0;  // its range of `initial`, the piece's own pairs
      bool queued = false;
      std::vector<std::uint32_t> added;  // pairs that merges made, a sorted run per round
    };
    std::vector<Bucket> buckets;
    auto bucket_for = [&](std::uint32_t rank) -> Bucket& {
      std::uint32_t& bucket = bucket_of[rank];
      if (bucket == 0) {
        buckets.emplace_back();
        bucket = static_cast<std::uint32_t>(buckets.size());
      }
      return buckets[bucket - 1];
    };
    // The piece's own pairs, sorted by bucket and start at once (a counting sort): most pairs a
    // round takes are these, read in place.
    for (std::uint32_t i = 0; i + 1 < len_; ++i)
      if (rank_of_word(word_[i]) != kNoPair)
        ++bucket_for(rank_of_word(word_[i])).end;
    std::uint32_t filled = 0;
    for (Bucket& bucket : buckets) {
      bucket.first = filled;
      filled += bucket.end;
      bucket.end = bucket.first;
    }
    ScratchMemory initial_memory(std::size_t{filled} * sizeof(std::uint32_t) + 1);
    auto* initial = static_cast<std::uint32_t*>(initial_memory.data());
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> rounds;
    for (std::uint32_t i = 0; i + 1 < len_; ++i) {
      const std::uint32_t rank = rank_of_word(word_[i]);
      if (rank == kNoPair)
        continue;
      Bucket& bucket = buckets[bucket_of[rank] - 1];
      initial[bucket.end++] = i;
      if (!bucket.queued) {
        bucket.queued = true;
        rounds.push(rank);
      }
    }
    auto add = [&](std::uint32_t part) {
      const std::uint32_t rank = rank_of_word(word_[part]);
      if (rank == kNoPair)
        return;
      Bucket& bucket = bucket_for(rank);
      bucket.added.push_back(part);
      if (!bucket.queued) {
        bucket.queued = true;
        rounds.push(rank);
      }
    };

    std::size_t parts = len_;
    std::vector<std::uint32_t> sorted;
    while (!rounds.empty()) {
      const std::uint32_t rank = rounds.top();
      rounds.pop();
      Bucket& bucket = buckets[bucket_of[rank] - 1];
      bucket.queued = false;
      const std::uint32_t* sweep = initial + bucket.first;
      const std::uint32_t* sweep_end = initial + bucket.end;
      if (!bucket.added.empty()) {
        // Mostly one round added to a bucket, and none of the piece's own pairs are left in it.
        sorted.assign(sweep, sweep_end);
        sorted.insert(sorted.end(), bucket.added.begin(), bucket.added.end());
        if (!std::is_sorted(sorted.begin(), sorted.end()))
          std::sort(sorted.begin(), sorted.end());
        sweep = sorted.data();
        sweep_end = sorted.data() + sorted.size();
        std::vector<std::uint32_t>().swap(bucket.added);
      }
      bucket.first = bucket.end;
      // No merge below adds to this bucket: their pairs are longer than this rank's token.
      for (; sweep != sweep_end; ++sweep) {
        const std::uint32_t part = *sweep;
        const std::uint32_t word = word_[part];
        if (word == kInside || rank_of_word(word) != rank)
          continue;  // merged into the part before, or its pair has changed since
        const std::uint32_t before = start_before(part);
        const std::uint32_t gone = next_of(part);
        const std::uint32_t merged = length_of(part) + length_of(gone);
        if (merged > kLengthMask + 1)
          throw std::length_error("merged part longer than any token");
        word_[gone] = kInside;
        token_[part] = rank;
        set_pair(part, merged, part + merged);
        --parts;
        if (rank_of_word(word_[part]) < rank)
          return kRanksFellInARound;
        add(part);
        if (before != kNone) {
          set_pair(before, part - before, part);
          if (rank_of_word(word_[before]) < rank)
            return kRanksFellInARound;
          add(before);
        }
      }
    }
    return parts;
  }

  std::size_t count() {
    std::size_t parts = len_;
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
      const std::uint64_t key = heap_.back();
      heap_.pop_back();
      const auto part = static_cast<std::uint32_t>(key);
      const std::uint32_t word = word_[part];
      if (word == kInside || !(word & kQueued) || rank_of_word(word) != key >> 32)
        continue;  // the part's pair changed or the part is gone since it was queued
      word_[part] = word & ~kQueued;
      const std::uint32_t before = start_before(part);
      if (!is_local_minimum(part, before, next_of(part)))
        continue;  // queued again when it becomes one
      merge(part, before);
      --parts;
    }
    return parts;
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::uint32_t kQueued = 0x80u;
  static constexpr std::uint32_t kLengthMask = 0x7Fu;
  static constexpr std::uint32_t kNoPair = 0xFFFFFFu;  // in the rank field, above every rank
  static constexpr std::uint32_t kInside = 0xFFFFFFFFu;

  static std::uint32_t part_word(std::uint32_t length, std::uint32_t rank) {
    return ((rank == kNoRank ? kNoPair : rank) << 8) | (length - 1);
  }
  static std::uint32_t rank_of_word(std::uint32_t word) { return word >> 8; }
  std::uint32_t length_of(std::uint32_t part) const { return (word_[part] & kLengthMask) + 1; }
  std::uint32_t next_of(std::uint32_t part) const { return part + length_of(part); }

  // The start of the part before the one at `part`, kNone for the first part.
  std::uint32_t start_before(std::uint32_t part) const {
    if (part == 0 || part == kNone)
      return kNone;
    std::uint32_t at = part - 1;
    while (word_[at] == kInside)
      --at;
    return at;
  }

  // The (rank, start) order of pairs; kNoPair sorts after every token.
  std::uint64_t order_key(std::uint32_t part) const {
    return (std::uint64_t{rank_of_word(word_[part])} << 32) | part;
  }

  bool is_local_minimum(std::uint32_t part, std::uint32_t before, std::uint32_t next) const {
    if (rank_of_word(word_[part]) == kNoPair)
      return false;
    const std::uint64_t key = order_key(part);
    if (before != kNone && order_key(before) < key)
      return false;
    return next >= len_ || order_key(next) > key;
  }

  // Appends the part to the heap's storage when it is a local minimum not yet queued.
  bool append_if_local_minimum(std::uint32_t part, std::uint32_t before, std::uint32_t next) {
    if ((word_[part] & kQueued) || !is_local_minimum(part, before, next))
      return false;
    heap_.push_back(order_key(part));
    word_[part] |= kQueued;
    return true;
  }

  void queue_if_local_minimum(std::uint32_t part, std::uint32_t before, std::uint32_t next) {
    if (append_if_local_minimum(part, before, next))
      std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
  }

  // Gives the part `length` and the rank of it merged with the part at `next`; clears kQueued.
  void set_part(std::uint32_t part, std::uint32_t length, std::uint32_t next) {
    word_[part] = part_word(
        length, next < len_ ? ranks_.rank_of(piece_ + part, length + length_of(next)) : kNoRank);
  }

  // Merges the part with the next one and requeues the four parts whose standing may change: the
  // two before it, itself and the one after.
  void merge(std::uint32_t part, std::uint32_t before) {
    const std::uint32_t gone = next_of(part);
    const std::uint32_t merged = length_of(part) + length_of(gone);
    if (merged > kLengthMask + 1)
      throw std::length_error("merged part longer than any token");
    word_[gone] = kInside;
    const std::uint32_t after = part + merged;
    set_part(part, merged, after);
    if (before != kNone) {
      set_part(before, part - before, part);
      const std::uint32_t two_before = start_before(before);
      if (two_before != kNone)
        queue_if_local_minimum(two_before, start_before(two_before), before);
      queue_if_local_minimum(before, two_before, part);
    }
    queue_if_local_minimum(part, before, after);
    if (after < len_)
      queue_if_local_minimum(after, part, next_of(after));
  }

  const RankTable& ranks_;
  const unsigned char* piece_;
  std::uint32_t len_;
  ScratchMemory state_;
  std::uint32_t* word_;
  std::uint32_t* token_;  // each part's token, for merging in rounds only
  std::vector<std::uint64_t> heap_;
};

}  // namespace

std::size_t count_piece_tokens_by_heap(const RankTable& ranks, const unsigned char* piece,
                                       std::size_t len) {
  if (len <= 1)
    return len;
  if (len >= 0xFFFFFFFFu)
    throw std::length_error("piece too long to merge");
  return LongPieceMerge(ranks, piece, static_cast<std::uint32_t>(len)).count();
}

std::size_t count_piece_tokens_in_rounds(const RankTable& ranks, const unsigned char* piece,
                                         std::size_t len, MergeMemo* memo) {
  if (len < 2 || len >= 0xFFFFFFFFu)
    return count_piece_tokens_by_heap(ranks, piece, len);
  const auto length = static_cast<std::uint32_t>(len);
  const std::size_t parts =
      LongPieceMerge(ranks, piece, length, LongPieceMerge::Order::kRounds).count_in_rounds(memo);
  if (parts != LongPieceMerge::kRanksFellInARound)
    return parts;
  return LongPieceMerge(ranks, piece, length).count();
}

std::size_t count_piece_tokens(const RankTable& ranks, const unsigned char* piece, std::size_t len,
                               MergeMemo* memo) {
  if (len <= 1)
    return len;
  if (ranks.rank_of(piece, len) != kNoRank)
    return 1;
  if (len <= kTinyPieceLimit)
    return count_tiny_piece(ranks, piece, len, memo);
  if (len <= kShortPieceLimit)
    return count_short_piece(ranks, piece, len, memo);
  if (len >= kRoundMergeFrom)
    return count_piece_tokens_in_rounds(ranks, piece, len, memo);
  return count_piece_tokens_by_heap(ranks, piece, len);
}

}  // namespace condensa
