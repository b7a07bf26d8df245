#include "condensa/substring_set.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "condensa/text.hpp"
#include "tokenizer/mapped_memory.hpp"

namespace condensa {
namespace {

// A node's children are searched one by one up to this many, by halving beyond.
constexpr std::uint32_t kLinearChildSearch = 8;
// Texts searched side by side by `found_in_each_ascii_lowered`.
constexpr std::size_t kSearchLanes = 8;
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

}  // namespace

// Threads that help build one set, started once for all the steps of its build: a thread
// started for each step would cost each step the wait for the last of them to be scheduled.
class SubstringSetHelpers {
 public:
  explicit SubstringSetHelpers(std::size_t count) {
    try {
      for (std::size_t i = 0; i < count; ++i)
        threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
      // Fewer helpers.
    }
  }
  ~SubstringSetHelpers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
      thread.join();
  }
  SubstringSetHelpers(const SubstringSetHelpers&) = delete;
  SubstringSetHelpers& operator=(const SubstringSetHelpers&) = delete;

  std::size_t size() const { return threads_.size(); }

  // Runs `task(k)` for every k in [0, tasks) on this thread and the helpers that are free, each
  // thread taking the next k in turn; returns once every task is done. The tasks must not throw.
  template <typename Task>
  void run(std::size_t tasks, const Task& task) {
    if (threads_.empty() || tasks <= 1) {
      for (std::size_t k = 0; k < tasks; ++k)
        task(k);
      return;
    }
    const std::function<void(std::size_t)> job(std::cref(task));
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      tasks_ = tasks;
      next_.store(0, std::memory_order_relaxed);
      ++generation_;
    }
    wake_.notify_all();
    take(job, tasks);
    // Closed to the helpers that have not joined yet; those that have end the tasks they took.
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = nullptr;
    idle_.wait(lock, [&] { return active_ == 0; });
  }

 private:
  void take(const std::function<void(std::size_t)>& job, std::size_t tasks) {
    for (std::size_t k; (k = next_.fetch_add(1, std::memory_order_relaxed)) < tasks;)
      job(k);
  }

  void serve() {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || (generation_ != seen && job_ != nullptr); });
      if (stop_)
        return;
      seen = generation_;
      const std::function<void(std::size_t)>* job = job_;
      const std::size_t tasks = tasks_;
      ++active_;
      lock.unlock();
      take(*job, tasks);
      lock.lock();
      if (--active_ == 0)
        idle_.notify_all();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  bool stop_ = false;
  std::uint64_t generation_ = 0;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t tasks_ = 0;
  std::size_t active_ = 0;
  std::atomic<std::size_t> next_{0};
};

namespace {

// Runs `range(begin, end)` over pieces of [0, count), on this thread and the helpers.
template <typename Range>
void run_in_pieces(std::size_t count, SubstringSetHelpers& helpers, const Range& range) {
  const std::size_t pieces =
      std::clamp<std::size_t>((helpers.size() + 1) * 4, 1, std::max<std::size_t>(count, 1));
  helpers.run(pieces, [&](std::size_t piece) {
    range(count * piece / pieces, count * (piece + 1) / pieces);
  });
}

// The entries ordered as their bytes are (unsigned). The sort compares the first eight bytes
// held in its own array, reading an entry's memory only where these are equal, and sorts the
// entries of each first two bytes apart.
std::vector<std::string_view> sorted_entries(const std::vector<std::string_view>& entries,
                                             SubstringSetHelpers& helpers) {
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
  run_in_pieces(entries.size(), helpers, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      std::uint64_t head = 0;
      const std::string_view entry = entries[i];
      for (std::size_t k = 0; k < 8; ++k)
        head = (head << 8) | (k < entry.size() ? static_cast<unsigned char>(entry[k]) : 0u);
      heads[i] = head;
    }
  });
  for (const std::uint64_t head : heads)
    ++bucket_start[(head >> 48) + 1];
  for (std::size_t b = 0; b < kBuckets; ++b)
    bucket_start[b + 1] += bucket_start[b];
  std::vector<Key> keys(entries.size());
  {
    std::vector<std::uint32_t> fill(bucket_start.begin(), bucket_start.end() - 1);
    for (std::size_t i = 0; i < entries.size(); ++i)
      keys[fill[heads[i] >> 48]++] = {heads[i], static_cast<std::uint32_t>(i)};
  }
  helpers.run(kBuckets, [&](std::size_t b) {
    if (bucket_start[b + 1] - bucket_start[b] > 1)
      std::sort(keys.begin() + bucket_start[b], keys.begin() + bucket_start[b + 1], before);
  });
  std::vector<std::string_view> sorted(entries.size());
  run_in_pieces(keys.size(), helpers, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      sorted[i] = entries[keys[i].index];
  });
  return sorted;
}

// The length of the prefix each sorted entry shares with the one before it (0 for the first).
std::vector<std::uint32_t> shared_prefixes(const std::vector<std::string_view>& sorted,
                                           SubstringSetHelpers& helpers) {
  std::vector<std::uint32_t> shared(sorted.size(), 0);
  run_in_pieces(sorted.size(), helpers, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = std::max<std::size_t>(begin, 1); i < end; ++i) {
      const std::string_view previous = sorted[i - 1];
      const std::string_view entry = sorted[i];
      const std::size_t limit = std::min(previous.size(), entry.size());
      std::size_t common = 0;
      while (common < limit && previous[common] == entry[common])
        ++common;
      shared[i] = static_cast<std::uint32_t>(common);
    }
  });
  return shared;
}

// Drops the sorted entries that start with an entry before them (an entry equal to one before it
// among them), and turns `shared` into what each kept entry shares with the kept one before it.
// In sorted order the entries that start with an entry x follow x, and each shares at least |x|
// bytes with the one before it: an entry starts with an earlier one when the shortest entry of
// the run it ends, kept or not, is no longer than what it shares with the one before it.
void drop_extended_prefixes(std::vector<std::string_view>& sorted,
                            std::vector<std::uint32_t>& shared) {
  std::size_t kept = 0;
  std::size_t shortest = 0;      // of the run of entries starting with the last kept one
  std::uint32_t since_kept = 0;  // the least shared since the last kept entry
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    since_kept = std::min(since_kept, shared[i]);
    if (i > 0 && shortest <= shared[i])
      continue;
    shared[kept] = kept == 0 ? 0 : since_kept;
    sorted[kept++] = sorted[i];
    shortest = sorted[i].size();
    since_kept = std::numeric_limits<std::uint32_t>::max();
  }
  sorted.resize(kept);
  shared.resize(kept);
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
    entry = std::string_view(packed).substr(start, entry.size());
  }
  if (fold == Fold::AsciiLower) {
    // One loop over the bytes, which the compiler runs many bytes at a time.
    char* const bytes = packed.data();
    for (std::size_t i = 0; i < total; ++i)
      bytes[i] = ascii_lower(bytes[i]);
  }
  SubstringSetHelpers helpers(helpers_for(entries.size()));
  std::vector<std::string_view> kept = sorted_entries(entries, helpers);
  entries = {};
  if (kept.empty())
    return;
  std::vector<std::uint32_t> shared = shared_prefixes(kept, helpers);
  drop_extended_prefixes(kept, shared);
  std::size_t nodes = 1;
  for (std::size_t i = 0; i < kept.size(); ++i)
    nodes += kept[i].size() - shared[i];
  const std::size_t rows = std::min<std::size_t>(nodes, kMaxDenseRows);
  const std::size_t bytes = (nodes + 1) * sizeof(Node) + rows * 256 * sizeof(std::uint32_t) + nodes;
  memory_ = std::make_unique<MappedMemory>(bytes, bytes >= MappedMemory::kHugePageBytes
                                                      ? MappedMemory::Pages::kHuge
                                                      : MappedMemory::Pages::kSmall);
  nodes_ = static_cast<Node*>(memory_->data());
  dense_ = reinterpret_cast<std::uint32_t*>(nodes_ + nodes + 1);
  label_ = reinterpret_cast<unsigned char*>(dense_ + rows * 256);
  node_count_ = static_cast<std::uint32_t>(nodes);
  dense_rows_ = static_cast<std::uint32_t>(rows);
  const std::vector<std::uint32_t> level_start = build_trie(kept, shared, helpers);
  link_failures(level_start, helpers);
}

std::vector<std::uint32_t> SubstringSet::build_trie(const std::vector<std::string_view>& kept,
                                                    const std::vector<std::uint32_t>& shared,
                                                    SubstringSetHelpers& helpers) {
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
      std::min((helpers.size() + 1) * kTriePiecesPerThread, kMaxPieceCounters / depths), 1,
      kept.size());
  const auto piece_begin = [&](std::size_t piece) { return kept.size() * piece / pieces; };
  // Per piece and depth: how many nodes the piece adds there (an entry adds one at each depth
  // past the prefix it shares), then the number of the piece's next node there.
  std::vector<std::uint32_t> next(pieces * depths, 0);
  helpers.run(pieces, [&](std::size_t piece) {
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
  nodes_[0].first_child = level_start[1];
  if (kept.front().empty())
    nodes_[0].fail = kFoundBit;
  helpers.run(pieces, [&](std::size_t piece) {
    std::uint32_t* cursor = &next[piece * depths];
    for (std::size_t i = piece_begin(piece); i < piece_begin(piece + 1); ++i) {
      const std::string_view entry = kept[i];
      for (std::size_t depth = std::size_t{shared[i]} + 1; depth <= entry.size(); ++depth) {
        const std::uint32_t node = cursor[depth]++;
        label_[node] = static_cast<unsigned char>(entry[depth - 1]);
        nodes_[node].first_child = cursor[depth + 1];
        if (depth == entry.size())
          nodes_[node].fail = kFoundBit;
      }
    }
  });
  nodes_[node_count_].first_child = node_count_;
  return level_start;
}

void SubstringSet::link_nodes(std::uint32_t begin, std::uint32_t end) {
  for (std::uint32_t u = begin; u < end; ++u) {
    if (u < dense_rows_) {
      std::uint32_t* row = &dense_[std::size_t{u} * 256];
      if (u != 0)
        std::copy_n(&dense_[std::size_t{nodes_[u].fail & ~kFoundBit} * 256], 256, row);
      for (std::uint32_t v = nodes_[u].first_child; v < nodes_[u + 1].first_child; ++v)
        row[label_[v]] = v;
    }
    for (std::uint32_t v = nodes_[u].first_child; v < nodes_[u + 1].first_child; ++v) {
      const std::uint32_t target = u == 0 ? 0 : next_state(nodes_[u].fail & ~kFoundBit, label_[v]);
      nodes_[v].fail = target | ((nodes_[v].fail | nodes_[target].fail) & kFoundBit);
    }
  }
}

void SubstringSet::link_failures(const std::vector<std::uint32_t>& level_start,
                                 SubstringSetHelpers& helpers) {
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
      while (u < level_start[depth + 1] &&
             nodes_[u].first_child - nodes_[begin].first_child < kLinkPieceNodes)
        ++u;
      u = std::max(u, begin + 1);
      pieces.push_back({begin, u, after});
    }
  }
  std::atomic<std::size_t> done{0};
  helpers.run(pieces.size(), [&](std::size_t k) {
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
    state = nodes_[state].fail & ~kFoundBit;
  }
}

std::uint32_t SubstringSet::child(std::uint32_t node, unsigned char byte) const {
  const std::uint32_t begin = nodes_[node].first_child;
  const std::uint32_t end = nodes_[node + 1].first_child;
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
  if (nodes_[0].fail & kFoundBit)
    return true;
  std::uint32_t state = 0;
  for (const char c : text) {
    state = next_state(state, static_cast<unsigned char>(kLowered ? ascii_lower(c) : c));
    if (nodes_[state].fail & kFoundBit)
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

void SubstringSet::found_in_each_ascii_lowered(std::span<const std::string_view> texts,
                                               std::vector<char>& found) const {
  found.assign(texts.size(), 0);
  if (empty())
    return;
  if (nodes_[0].fail & kFoundBit) {
    std::fill(found.begin(), found.end(), 1);
    return;
  }
  struct Lane {
    const char* at;
    const char* end;
    std::uint32_t state;
    std::size_t text;
  };
  std::array<Lane, kSearchLanes> lanes{};
  std::size_t next_text = 0;
  // Gives the lane the next text that has bytes to read; false when none is left.
  const auto start = [&](Lane& lane) {
    for (; next_text < texts.size(); ++next_text) {
      const std::string_view text = texts[next_text];
      if (!text.empty()) {
        lane = {text.data(), text.data() + text.size(), 0, next_text++};
        return true;
      }
    }
    return false;
  };
  std::size_t active = 0;
  while (active < lanes.size() && start(lanes[active]))
    ++active;
  while (active > 0) {
    for (std::size_t i = 0; i < active;) {
      Lane& lane = lanes[i];
      lane.state = next_state(lane.state, static_cast<unsigned char>(ascii_lower(*lane.at++)));
      const bool hit = (nodes_[lane.state].fail & kFoundBit) != 0;
      if (hit)
        found[lane.text] = 1;
      if ((hit || lane.at == lane.end) && !start(lane)) {
        lane = lanes[--active];
        continue;
      }
      ++i;
    }
  }
}

}  // namespace condensa
