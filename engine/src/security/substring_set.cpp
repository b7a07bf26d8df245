#include "condensa/substring_set.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <system_error>
#include <thread>

#include "condensa/text.hpp"
#include "tokenizer/mapped_memory.hpp"

namespace condensa {
namespace {

// A node's children are searched one by one up to this many, by halving beyond.
constexpr std::uint32_t kLinearChildSearch = 8;
// The shallowest nodes have a full row of next states (1 KiB each): most states of a search are
// among them, and their children are the most numerous.
constexpr std::uint32_t kMaxDenseRows = 4096;
// A set of this many entries or more is built by this thread and up to `kMaxHelpers` others (at
// most half the cores): hundreds of thousands of entries take a thread alone a tenth of a second,
// which the first test waits for.
constexpr std::size_t kParallelEntries = std::size_t{1} << 14;
constexpr std::size_t kMaxHelpers = 5;
// The trie is numbered in this many pieces of the entries per thread, while the depths' counters
// of all pieces together stay within `kMaxPieceCounters`.
constexpr std::size_t kTriePiecesPerThread = 4;
constexpr std::size_t kMaxPieceCounters = std::size_t{1} << 20;
// Failure links are linked in pieces of about this many nodes.
constexpr std::uint32_t kLinkPieceNodes = 8192;

std::size_t helpers_for(std::size_t entries) {
  if (entries < kParallelEntries)
    return 0;
  return std::min<std::size_t>(kMaxHelpers, std::thread::hardware_concurrency() / 2);
}

// Runs `task(k)` for every k in [0, tasks) on this thread and up to `helpers` others, each thread
// taking the next k in turn. The tasks must not throw. Without threads this one runs them all.
template <typename Task>
void run_tasks(std::size_t tasks, std::size_t helpers, const Task& task) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < tasks;)
      task(k);
  };
  std::vector<std::thread> threads;
  try {
    for (std::size_t i = 0; i < helpers && i + 1 < tasks; ++i)
      threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer helpers.
  }
  work();
  for (std::thread& thread : threads)
    thread.join();
}

// The entries ordered as their bytes are (unsigned). The sort compares the first eight bytes
// held in its own array, reading an entry's memory only where these are equal, and sorts the
// entries of each first two bytes apart.
std::vector<std::string_view> sorted_entries(const std::vector<std::string_view>& entries,
                                             std::size_t helpers) {
  struct Key {
    std::uint64_t head;  // the first eight bytes, big-endian, zeros past the end
    std::uint32_t index;
  };
  // Heads that differ order their entries: where one head has a padding zero the other's byte is
  // past it, and the shorter entry is the other's prefix.
  const auto before = [&](const Key& a, const Key& b) {
    if (a.head != b.head)
      return a.head < b.head;
    return entries[a.index] < entries[b.index];
  };
  constexpr std::size_t kBuckets = std::size_t{1} << 16;
  std::vector<std::uint32_t> bucket_start(kBuckets + 1, 0);
  std::vector<std::uint64_t> heads(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint64_t head = 0;
    const std::string_view entry = entries[i];
    for (std::size_t k = 0; k < 8; ++k)
      head = (head << 8) | (k < entry.size() ? static_cast<unsigned char>(entry[k]) : 0u);
    heads[i] = head;
    ++bucket_start[(head >> 48) + 1];
  }
  for (std::size_t b = 0; b < kBuckets; ++b)
    bucket_start[b + 1] += bucket_start[b];
  std::vector<Key> keys(entries.size());
  {
    std::vector<std::uint32_t> fill(bucket_start.begin(), bucket_start.end() - 1);
    for (std::size_t i = 0; i < entries.size(); ++i)
      keys[fill[heads[i] >> 48]++] = {heads[i], static_cast<std::uint32_t>(i)};
  }
  run_tasks(kBuckets, helpers, [&](std::size_t b) {
    if (bucket_start[b + 1] - bucket_start[b] > 1)
      std::sort(keys.begin() + bucket_start[b], keys.begin() + bucket_start[b + 1], before);
  });
  std::vector<std::string_view> sorted(entries.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    sorted[i] = entries[keys[i].index];
  return sorted;
}

// The sorted entries without those that start with an entry before them.
void drop_extended_prefixes(std::vector<std::string_view>& entries) {
  std::size_t kept = 0;
  for (const std::string_view entry : entries) {
    // In sorted order every entry that starts with a kept entry comes right after it, and so does
    // an entry equal to it.
    if (kept > 0 && entry.substr(0, entries[kept - 1].size()) == entries[kept - 1])
      continue;
    entries[kept++] = entry;
  }
  entries.resize(kept);
}

// The length of the prefix each sorted entry shares with the one before it (0 for the first).
std::vector<std::uint32_t> shared_prefixes(const std::vector<std::string_view>& sorted) {
  std::vector<std::uint32_t> shared(sorted.size(), 0);
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const std::string_view previous = sorted[i - 1];
    const std::string_view entry = sorted[i];
    const std::size_t limit = std::min(previous.size(), entry.size());
    std::size_t common = 0;
    while (common < limit && previous[common] == entry[common])
      ++common;
    shared[i] = static_cast<std::uint32_t>(common);
  }
  return shared;
}

}  // namespace

SubstringSet::SubstringSet() = default;
SubstringSet::~SubstringSet() = default;
SubstringSet::SubstringSet(SubstringSet&&) noexcept = default;
SubstringSet& SubstringSet::operator=(SubstringSet&&) noexcept = default;

SubstringSet::SubstringSet(const std::vector<std::string>& entries, Fold fold)
    : SubstringSet(std::vector<std::string_view>(entries.begin(), entries.end()), fold) {}

SubstringSet::SubstringSet(std::vector<std::string_view> entries, Fold fold) {
  // The entries side by side, folded as asked: sorting them and building the trie then read
  // memory close together.
  std::string packed;
  std::size_t total = 0;
  for (const std::string_view entry : entries)
    total += entry.size();
  packed.reserve(total);
  for (std::string_view& entry : entries) {
    const std::size_t start = packed.size();
    packed.append(entry);
    if (fold == Fold::AsciiLower) {
      for (std::size_t i = start; i < packed.size(); ++i)
        packed[i] = ascii_lower(packed[i]);
    }
    entry = std::string_view(packed).substr(start, entry.size());
  }
  const std::size_t helpers = helpers_for(entries.size());
  std::vector<std::string_view> kept = sorted_entries(entries, helpers);
  entries = {};
  drop_extended_prefixes(kept);
  if (kept.empty())
    return;
  const std::vector<std::uint32_t> shared = shared_prefixes(kept);
  std::size_t nodes = 1;
  for (std::size_t i = 0; i < kept.size(); ++i)
    nodes += kept[i].size() - shared[i];
  const std::size_t rows = std::min<std::size_t>(nodes, kMaxDenseRows);
  const std::size_t words = (nodes + 1) + nodes + rows * 256;
  const std::size_t bytes = words * sizeof(std::uint32_t) + nodes;
  memory_ = std::make_unique<MappedMemory>(bytes, bytes >= MappedMemory::kHugePageBytes
                                                      ? MappedMemory::Pages::kHuge
                                                      : MappedMemory::Pages::kSmall);
  auto* words_start = static_cast<std::uint32_t*>(memory_->data());
  first_child_ = words_start;
  fail_ = first_child_ + nodes + 1;
  dense_ = fail_ + nodes;
  label_ = reinterpret_cast<unsigned char*>(dense_ + rows * 256);
  node_count_ = static_cast<std::uint32_t>(nodes);
  dense_rows_ = static_cast<std::uint32_t>(rows);
  const std::vector<std::uint32_t> level_start = build_trie(kept, shared, helpers);
  link_failures(level_start, helpers);
}

std::vector<std::uint32_t> SubstringSet::build_trie(const std::vector<std::string_view>& kept,
                                                    const std::vector<std::uint32_t>& shared,
                                                    std::size_t helpers) {
  // Level by level, and within a level in the order of the sorted entries: the entry that adds a
  // node of depth d (past the prefix it shares with the entry before it) adds its children too,
  // as the next nodes of depth d + 1. So a pass over the entries numbers every node, and pieces
  // of the entries can be numbered side by side once each knows where its nodes of each depth
  // start.
  std::size_t deepest = 0;
  for (const std::string_view entry : kept)
    deepest = std::max(deepest, entry.size());
  const std::size_t depths = deepest + 2;
  const std::size_t pieces = std::clamp<std::size_t>(
      std::min((helpers + 1) * kTriePiecesPerThread, kMaxPieceCounters / depths), 1, kept.size());
  const auto piece_begin = [&](std::size_t piece) { return kept.size() * piece / pieces; };
  // Per piece and depth: how many nodes the piece adds there (an entry adds one at each depth
  // past the prefix it shares), then the number of the piece's next node there.
  std::vector<std::uint32_t> next(pieces * depths, 0);
  run_tasks(pieces, helpers, [&](std::size_t piece) {
    std::uint32_t* counts = &next[piece * depths];
    for (std::size_t i = piece_begin(piece); i < piece_begin(piece + 1); ++i) {
      ++counts[shared[i] + 1];
      --counts[kept[i].size() + 1];
    }
    for (std::size_t depth = 1; depth < depths; ++depth)
      counts[depth] += counts[depth - 1];
  });
  std::vector<std::uint32_t> level_start(depths, 0);
  std::uint32_t first = 1;
  for (std::size_t depth = 1; depth < depths; ++depth) {
    level_start[depth] = first;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      const std::uint32_t count = next[piece * depths + depth];
      next[piece * depths + depth] = first;
      first += count;
    }
  }
  // The failure links are linked later; until then a set `kFoundBit` marks a node that ends an
  // entry. Entries are kept only when no other entry is their prefix, so the nodes that end one
  // are leaves, and only the empty entry ends at the root.
  first_child_[0] = level_start[1];
  if (kept.front().empty())
    fail_[0] = kFoundBit;
  run_tasks(pieces, helpers, [&](std::size_t piece) {
    std::uint32_t* cursor = &next[piece * depths];
    for (std::size_t i = piece_begin(piece); i < piece_begin(piece + 1); ++i) {
      const std::string_view entry = kept[i];
      for (std::size_t depth = std::size_t{shared[i]} + 1; depth <= entry.size(); ++depth) {
        const std::uint32_t node = cursor[depth]++;
        label_[node] = static_cast<unsigned char>(entry[depth - 1]);
        first_child_[node] = cursor[depth + 1];
        if (depth == entry.size())
          fail_[node] = kFoundBit;
      }
    }
  });
  first_child_[node_count_] = node_count_;
  return level_start;
}

void SubstringSet::link_nodes(std::uint32_t begin, std::uint32_t end) {
  for (std::uint32_t u = begin; u < end; ++u) {
    if (u < dense_rows_) {
      std::uint32_t* row = &dense_[std::size_t{u} * 256];
      if (u != 0)
        std::copy_n(&dense_[std::size_t{fail_[u] & ~kFoundBit} * 256], 256, row);
      for (std::uint32_t v = first_child_[u]; v < first_child_[u + 1]; ++v)
        row[label_[v]] = v;
    }
    for (std::uint32_t v = first_child_[u]; v < first_child_[u + 1]; ++v) {
      const std::uint32_t target = u == 0 ? 0 : next_state(fail_[u] & ~kFoundBit, label_[v]);
      fail_[v] = target | ((fail_[v] | fail_[target]) & kFoundBit);
    }
  }
}

void SubstringSet::link_failures(const std::vector<std::uint32_t>& level_start,
                                 std::size_t helpers) {
  // The mapping reads as zeros: every failure link starts at the root, every dense row empty.
  // Linking the children of the nodes of one depth reads only what linking the depths above
  // wrote (a failure link points to a shallower node, whose own link and row are known), so the
  // nodes of one depth are linked in pieces side by side, taken in depth order: a piece starts
  // once every piece of the depths above is done.
  struct Piece {
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t after;  // the number of pieces of the depths above
  };
  std::vector<Piece> pieces;
  for (std::size_t depth = 0; depth + 1 < level_start.size(); ++depth) {
    const auto after = static_cast<std::uint32_t>(pieces.size());
    // A piece links about `kLinkPieceNodes` children, however few parents they have.
    for (std::uint32_t u = level_start[depth]; u < level_start[depth + 1];) {
      const std::uint32_t begin = u;
      while (u < level_start[depth + 1] && first_child_[u] - first_child_[begin] < kLinkPieceNodes)
        ++u;
      u = std::max(u, begin + 1);
      pieces.push_back({begin, u, after});
    }
  }
  std::atomic<std::size_t> done{0};
  run_tasks(pieces.size(), helpers, [&](std::size_t k) {
    // Pieces are taken in order, so the first piece of a depth to end started after the depths
    // above ended, and `done` reaches `after` only once they all have.
    while (done.load(std::memory_order_acquire) < pieces[k].after)
      std::this_thread::yield();
    link_nodes(pieces[k].begin, pieces[k].end);
    done.fetch_add(1, std::memory_order_release);
  });
}

std::uint32_t SubstringSet::next_state(std::uint32_t state, unsigned char byte) const {
  for (;;) {
    if (state < dense_rows_)
      return dense_[std::size_t{state} * 256 + byte];
    if (const std::uint32_t next = child(state, byte); next != 0)
      return next;
    state = fail_[state] & ~kFoundBit;
  }
}

std::uint32_t SubstringSet::child(std::uint32_t node, unsigned char byte) const {
  const std::uint32_t begin = first_child_[node];
  const std::uint32_t end = first_child_[node + 1];
  if (end - begin <= kLinearChildSearch) {
    for (std::uint32_t i = begin; i < end; ++i) {
      if (label_[i] == byte)
        return i;
    }
    return 0;
  }
  const unsigned char* found = std::lower_bound(label_ + begin, label_ + end, byte);
  return found != label_ + end && *found == byte ? static_cast<std::uint32_t>(found - label_) : 0;
}

template <bool kLowered>
bool SubstringSet::search(std::string_view text) const {
  if (empty())
    return false;
  if (fail_[0] & kFoundBit)
    return true;
  std::uint32_t state = 0;
  for (const char c : text) {
    state = next_state(state, static_cast<unsigned char>(kLowered ? ascii_lower(c) : c));
    if (fail_[state] & kFoundBit)
      return true;
  }
  return false;
}

bool SubstringSet::found_in(std::string_view text) const {
  return search<false>(text);
}

bool SubstringSet::found_in_ascii_lowered(std::string_view text) const {
  return search<true>(text);
}

}  // namespace condensa
