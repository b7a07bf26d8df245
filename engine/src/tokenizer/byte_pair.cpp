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

// Pair ranks in a long merge's order keys: kNoPair, above every rank, when the part's pair is no
// token or the part is the last.
constexpr std::uint32_t kNoPair = 0xFFFFFFu;
// No part grows longer: the longest token of either encoding is 128 bytes.
constexpr std::uint32_t kLongestPart = 128;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The state of one long piece's merge: one word a byte of the piece. Parts are named by their
// first byte, whose word holds the part's length less one (every part is a token), the rank of the
// part merged with the next one (kNoPair when that is no token or there is no next part) and
// whether the heap holds the part under that rank. A byte inside a part holds kInside. Merging in
// rounds also keeps each part's token, in a second word a byte.
class PieceWords {
 public:
  PieceWords(const RankTable& ranks, const unsigned char* piece, std::uint32_t len,
             bool with_tokens)
      : ranks_(ranks),
        piece_(piece),
        len_(len),
        memory_(std::size_t{len} * (with_tokens ? 2 : 1) * sizeof(std::uint32_t)),
        word_(static_cast<std::uint32_t*>(memory_.data())),
        token_(with_tokens ? word_ + len : nullptr) {
    if (ranks.size() >= kNoPair)
      throw std::length_error("too many ranks to merge long pieces");
    for (std::uint32_t i = 0; i + 1 < len; ++i)
      word_[i] = part_word(1, ranks_.rank_of_pair(piece[i], piece[i + 1]));
    word_[len - 1] = part_word(1, kNoRank);
    if (with_tokens)
      for (std::uint32_t i = 0; i < len; ++i)
        token_[i] = ranks_.rank_of_byte(piece[i]);
  }

  std::uint32_t size() const { return len_; }
  std::uint32_t length_of(std::uint32_t part) const { return (word_[part] & kLengthMask) + 1; }
  std::uint32_t pair_rank(std::uint32_t part) const { return word_[part] >> 8; }
  bool is_inside(std::uint32_t at) const { return word_[at] == kInside; }
  bool is_queued(std::uint32_t part) const { return (word_[part] & kQueued) != 0; }
  void set_inside(std::uint32_t at) { word_[at] = kInside; }
  void set_queued(std::uint32_t part) { word_[part] |= kQueued; }
  void clear_queued(std::uint32_t part) { word_[part] &= ~kQueued; }

  // Gives the part `length` and the rank of it merged with the part at `next`; clears the queued
  // flag.
  void set_part(std::uint32_t part, std::uint32_t length, std::uint32_t next) {
    set_part_rank(part, length,
                  next < len_ ? ranks_.rank_of(piece_ + part, length + length_of(next)) : kNoRank);
  }
  void set_part_rank(std::uint32_t part, std::uint32_t length, std::uint32_t rank) {
    word_[part] = part_word(length, rank);
  }

  // The rank of the parts at `part` (of `length` bytes) and `next` merged, from the rank table.
  std::uint32_t rank_of_parts(std::uint32_t part, std::uint32_t length, std::uint32_t next) const {
    return ranks_.rank_of(piece_ + part, length + length_of(next));
  }
  std::uint32_t& token(std::uint32_t part) { return token_[part]; }

 private:
  static constexpr std::uint32_t kQueued = 0x80u;
  static constexpr std::uint32_t kLengthMask = 0x7Fu;
  static constexpr std::uint32_t kInside = 0xFFFFFFFFu;

  static std::uint32_t part_word(std::uint32_t length, std::uint32_t rank) {
    return ((rank == kNoRank ? kNoPair : rank) << 8) | (length - 1);
  }

  const RankTable& ranks_;
  const unsigned char* piece_;
  std::uint32_t len_;
  ScratchMemory memory_;
  std::uint32_t* word_;
  std::uint32_t* token_;
};

// The state of the merge of a run of one byte: one byte a byte of the run, a quarter of a
// piece's words. Every part is the byte repeated, so a part is its length alone and the rank of
// two parts merged that of their joint length, from a table of the run's tokens. A part's first
// byte holds its length less one and the queued flag; a byte inside a part holds kInside, which
// no part's first byte can hold: a part of the longest length has no pair, so it is never queued.
class RunBytes {
 public:
  RunBytes(const RankTable& ranks, unsigned char byte, std::uint32_t len)
      : len_(len), memory_(len), byte_(static_cast<std::uint8_t*>(memory_.data())) {
    if (ranks.size() >= kNoPair)
      throw std::length_error("too many ranks to merge long pieces");
    unsigned char run[kLengths];
    std::memset(run, byte, sizeof run);
    rank_of_length_[0] = rank_of_length_[1] = kNoPair;
    for (std::uint32_t length = 2; length < kLengths; ++length) {
      const std::uint32_t rank = ranks.rank_of(run, length);
      if (rank != kNoRank && length > kLongestPart)
        throw std::length_error("merged part longer than any token");
      rank_of_length_[length] = rank == kNoRank ? kNoPair : rank;
    }
    std::memset(byte_, 0, len);  // every part one byte long, none queued
  }

  std::uint32_t size() const { return len_; }
  std::uint32_t length_of(std::uint32_t part) const { return (byte_[part] & kLengthMask) + 1u; }
  std::uint32_t pair_rank(std::uint32_t part) const {
    const std::uint32_t length = length_of(part);
    return part + length < len_ ? rank_of_length_[length + length_of(part + length)] : kNoPair;
  }
  bool is_inside(std::uint32_t at) const { return byte_[at] == kInside; }
  bool is_queued(std::uint32_t part) const { return (byte_[part] & kQueued) != 0; }
  void set_inside(std::uint32_t at) { byte_[at] = kInside; }
  void set_queued(std::uint32_t part) { byte_[part] |= kQueued; }
  void clear_queued(std::uint32_t part) { byte_[part] &= ~kQueued; }
  // The pair's rank follows from the two lengths, so `next` is not needed.
  void set_part(std::uint32_t part, std::uint32_t length, std::uint32_t /*next*/) {
    byte_[part] = static_cast<std::uint8_t>(length - 1);
  }

 private:
  static constexpr std::uint8_t kQueued = 0x80u;
  static constexpr std::uint8_t kLengthMask = 0x7Fu;
  static constexpr std::uint8_t kInside = 0xFFu;
  static constexpr std::uint32_t kLengths = 2 * kLongestPart + 1;  // two parts' joint lengths

  std::uint32_t len_;
  ScratchMemory memory_;
  std::uint8_t* byte_;
  std::uint32_t rank_of_length_[kLengths];
};

// The start of the part before the one at `part`, kNone for the first part.
template <typename Parts>
std::uint32_t start_before(const Parts& parts, std::uint32_t part) {
  if (part == 0 || part == kNone)
    return kNone;
  std::uint32_t at = part - 1;
  while (parts.is_inside(at))
    --at;
  return at;
}

template <typename Parts>
std::uint32_t next_of(const Parts& parts, std::uint32_t part) {
  return part + parts.length_of(part);
}

// The merge of a long piece in the order of (rank, start): it always takes the pair of least
// (rank, start). That pair is a local minimum: less than the pairs on either side of it. Only local
// minima go into the heap, which keeps it small on the long runs that make long pieces (one run of
// a letter has one local minimum at a time) and keeps its work near the front of the piece, where
// the merges are.
template <typename Parts>
class HeapOrderMerge {
 public:
  // `reserve`: the heap entries to make room for at once.
  HeapOrderMerge(Parts& parts, std::size_t reserve) : parts_(parts), len_(parts.size()) {
    heap_.reserve(reserve);
    for (std::uint32_t i = 0; i + 1 < len_; ++i)
      append_if_local_minimum(i, i == 0 ? kNone : i - 1, i + 1);
    std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
  }

  std::size_t count() {
    std::size_t parts = len_;
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
      const std::uint64_t key = heap_.back();
      heap_.pop_back();
      const auto part = static_cast<std::uint32_t>(key);
      if (parts_.is_inside(part) || !parts_.is_queued(part) || parts_.pair_rank(part) != key >> 32)
        continue;  // the part's pair changed or the part is gone since it was queued
      parts_.clear_queued(part);
      const std::uint32_t before = start_before(parts_, part);
      if (!is_local_minimum(part, before, next_of(parts_, part)))
        continue;  // queued again when it becomes one
      merge(part, before);
      --parts;
    }
    return parts;
  }

 private:
  // The (rank, start) order of pairs; kNoPair sorts after every token.
  std::uint64_t order_key(std::uint32_t part) const {
    return (std::uint64_t{parts_.pair_rank(part)} << 32) | part;
  }

  bool is_local_minimum(std::uint32_t part, std::uint32_t before, std::uint32_t next) const {
    if (parts_.pair_rank(part) == kNoPair)
      return false;
    const std::uint64_t key = order_key(part);
    if (before != kNone && order_key(before) < key)
      return false;
    return next >= len_ || order_key(next) > key;
  }

  // Appends the part to the heap's storage when it is a local minimum not yet queued.
  bool append_if_local_minimum(std::uint32_t part, std::uint32_t before, std::uint32_t next) {
    if (parts_.is_queued(part) || !is_local_minimum(part, before, next))
      return false;
    heap_.push_back(order_key(part));
    parts_.set_queued(part);
    return true;
  }

  void queue_if_local_minimum(std::uint32_t part, std::uint32_t before, std::uint32_t next) {
    if (append_if_local_minimum(part, before, next))
      std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
  }

  // Merges the part with the next one and requeues the four parts whose standing may change: the
  // two before it, itself and the one after.
  void merge(std::uint32_t part, std::uint32_t before) {
    const std::uint32_t gone = next_of(parts_, part);
    const std::uint32_t merged = parts_.length_of(part) + parts_.length_of(gone);
    if (merged > kLongestPart)
      throw std::length_error("merged part longer than any token");
    parts_.set_inside(gone);
    const std::uint32_t after = part + merged;
    parts_.set_part(part, merged, after);
    if (before != kNone) {
      parts_.set_part(before, part - before, part);
      const std::uint32_t two_before = start_before(parts_, before);
      if (two_before != kNone)
        queue_if_local_minimum(two_before, start_before(parts_, two_before), before);
      queue_if_local_minimum(before, two_before, part);
    }
    queue_if_local_minimum(part, before, after);
    if (after < len_)
      queue_if_local_minimum(after, part, next_of(parts_, after));
  }

  Parts& parts_;
  std::uint32_t len_;
  std::vector<std::uint64_t> heap_;
};

constexpr std::size_t kRanksFellInARound = ~std::size_t{0};

// The heap's merges taken a rank at a time: each round takes the least rank any pair has and
// merges every pair of that rank, left to right. That is the heap's order as long as no merge
// makes a pair ranked below the round's: a merge's new pairs are longer than its token, so none
// has the round's rank, and the next pair of that rank is the next one to the right. A piece of
// few distinct pairs (a cycle of common letters, where no cut is possible) so merges in long
// straight sweeps instead of one heap step a merge. Gives kRanksFellInARound, its state spent,
// when a merge did make a lower-ranked pair (the vocabularies allow it).
std::size_t count_in_rounds(const RankTable& ranks, PieceWords& words, MergeMemo* memo) {
  const std::uint32_t len = words.size();
  // Pairs of the parts' tokens through the memo: a piece of few distinct pairs asks the same
  // ones over and over.
  auto set_pair = [&](std::uint32_t part, std::uint32_t length, std::uint32_t next) {
    if (memo == nullptr || next >= len)
      return words.set_part(part, length, next);
    auto look_up = [&] { return words.rank_of_parts(part, length, next); };
    words.set_part_rank(part, length, memo->rank(words.token(part), words.token(next), look_up));
  };
  // Each rank's bucket number, 0 for none: zero pages, only those of the ranks met are touched.
  MappedMemory bucket_of_memory(ranks.size() * sizeof(std::uint32_t));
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
  for (std::uint32_t i = 0; i + 1 < len; ++i)
    if (words.pair_rank(i) != kNoPair)
      ++bucket_for(words.pair_rank(i)).end;
  std::uint32_t filled = 0;
  for (Bucket& bucket : buckets) {
    bucket.first = filled;
    filled += bucket.end;
    bucket.end = bucket.first;
  }
  ScratchMemory initial_memory(std::size_t{filled} * sizeof(std::uint32_t) + 1);
  auto* initial = static_cast<std::uint32_t*>(initial_memory.data());
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> rounds;
  for (std::uint32_t i = 0; i + 1 < len; ++i) {
    const std::uint32_t rank = words.pair_rank(i);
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
    const std::uint32_t rank = words.pair_rank(part);
    if (rank == kNoPair)
      return;
    Bucket& bucket = bucket_for(rank);
    bucket.added.push_back(part);
    if (!bucket.queued) {
      bucket.queued = true;
      rounds.push(rank);
    }
  };

  std::size_t parts = len;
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
      if (words.is_inside(part) || words.pair_rank(part) != rank)
        continue;  // merged into the part before, or its pair has changed since
      const std::uint32_t before = start_before(words, part);
      const std::uint32_t gone = next_of(words, part);
      const std::uint32_t merged = words.length_of(part) + words.length_of(gone);
      if (merged > kLongestPart)
        throw std::length_error("merged part longer than any token");
      words.set_inside(gone);
      words.token(part) = rank;
      set_pair(part, merged, part + merged);
      --parts;
      if (words.pair_rank(part) < rank)
        return kRanksFellInARound;
      add(part);
      if (before != kNone) {
        set_pair(before, part - before, part);
        if (words.pair_rank(before) < rank)
          return kRanksFellInARound;
        add(before);
      }
    }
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
  PieceWords words(ranks, piece, static_cast<std::uint32_t>(len), false);
  // No two local minima are neighbours: the heap starts with at most half the parts and seldom
  // grows past that, so it is not copied as it fills.
  return HeapOrderMerge<PieceWords>(words, len / 2 + 1).count();
}

std::size_t count_piece_tokens_in_rounds(const RankTable& ranks, const unsigned char* piece,
                                         std::size_t len, MergeMemo* memo) {
  if (len < 2 || len >= 0xFFFFFFFFu)
    return count_piece_tokens_by_heap(ranks, piece, len);
  std::size_t parts = kRanksFellInARound;
  {
    PieceWords words(ranks, piece, static_cast<std::uint32_t>(len), true);
    parts = count_in_rounds(ranks, words, memo);
  }
  return parts != kRanksFellInARound ? parts : count_piece_tokens_by_heap(ranks, piece, len);
}

std::size_t count_run_tokens(const RankTable& ranks, unsigned char byte, std::size_t len) {
  if (len <= 1)
    return len;
  if (len >= 0xFFFFFFFFu)
    throw std::length_error("piece too long to merge");
  RunBytes run(ranks, byte, static_cast<std::uint32_t>(len));
  // A run has a local minimum or two at a time.
  return HeapOrderMerge<RunBytes>(run, 64).count();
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
  if (is_one_byte_run(piece, len))
    return count_run_tokens(ranks, piece[0], len);
  if (len >= kRoundMergeFrom)
    return count_piece_tokens_in_rounds(ranks, piece, len, memo);
  return count_piece_tokens_by_heap(ranks, piece, len);
}

}  // namespace condensa
