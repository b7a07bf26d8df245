#include "condensa/substring_set.hpp"

#include <algorithm>

#include "condensa/text.hpp"
#include "tokenizer/mapped_memory.hpp"

namespace condensa {
namespace {

// A node's children are searched one by one up to this many, by halving beyond.
constexpr std::uint32_t kLinearChildSearch = 8;
// The shallowest nodes have a full row of next states (1 KiB each): most states of a search are
// among them, and their children are the most numerous.
constexpr std::uint32_t kMaxDenseRows = 4096;

// The sorted entries without those that start with an entry before them.
void drop_extended_prefixes(std::vector<std::string_view>& entries) {
  std::sort(entries.begin(), entries.end());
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

// The trie's nodes: one for the empty prefix and one for each other distinct prefix.
std::size_t count_prefixes(const std::vector<std::string_view>& sorted) {
  std::size_t count = 1;
  std::string_view previous;
  for (const std::string_view entry : sorted) {
    std::size_t common = 0;
    while (common < previous.size() && common < entry.size() && previous[common] == entry[common])
      ++common;
    count += entry.size() - common;
    previous = entry;
  }
  return count;
}

}  // namespace

SubstringSet::SubstringSet() = default;
SubstringSet::~SubstringSet() = default;
SubstringSet::SubstringSet(SubstringSet&&) noexcept = default;
SubstringSet& SubstringSet::operator=(SubstringSet&&) noexcept = default;

SubstringSet::SubstringSet(const std::vector<std::string>& entries, Fold fold)
    : SubstringSet(std::vector<std::string_view>(entries.begin(), entries.end()), fold) {}

SubstringSet::SubstringSet(std::vector<std::string_view> entries, Fold fold) {
  // The entries side by side, folded as asked: sorting them and building the trie level by
  // level, a pass over every entry each, then read memory close together.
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
  std::vector<std::string_view>& kept = entries;
  drop_extended_prefixes(kept);
  if (kept.empty())
    return;
  const std::size_t nodes = count_prefixes(kept);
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
  std::vector<bool> ends_entry;
  ends_entry.reserve(nodes);
  build_trie(kept, ends_entry);
  link_failures(ends_entry);
}

void SubstringSet::build_trie(const std::vector<std::string_view>& kept,
                              std::vector<bool>& ends_entry) {
  // Level by level: a node stands for the run of sorted entries that share its prefix, and its
  // children split that run by the next byte. Only two levels' runs are held at a time.
  struct Run {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  std::vector<Run> level{{0, static_cast<std::uint32_t>(kept.size())}};
  std::vector<Run> next_level;
  std::uint32_t node = 0;
  std::uint32_t next_node = 1;
  for (std::size_t depth = 0; !level.empty(); ++depth) {
    next_level.clear();
    for (const Run run : level) {
      first_child_[node++] = next_node;
      // Entries are kept only when no other entry is their prefix, so an entry ending here is
      // the run's only one.
      ends_entry.push_back(kept[run.begin].size() == depth);
      if (ends_entry.back())
        continue;
      for (std::uint32_t i = run.begin; i < run.end;) {
        const char byte = kept[i][depth];
        std::uint32_t j = i + 1;
        while (j < run.end && kept[j][depth] == byte)
          ++j;
        next_level.push_back({i, j});
        label_[next_node++] = static_cast<unsigned char>(byte);
        i = j;
      }
    }
    std::swap(level, next_level);
  }
  first_child_[node] = next_node;
}

void SubstringSet::link_failures(const std::vector<bool>& ends_entry) {
  // The mapping reads as zeros: every failure link starts at the root, every dense row empty.
  if (ends_entry[0])
    fail_[0] = kFoundBit;
  // Level order: a failure link points to a shallower node, whose own link and row are known.
  for (std::uint32_t u = 0; u < node_count_; ++u) {
    if (u < dense_rows_) {
      std::uint32_t* row = &dense_[std::size_t{u} * 256];
      if (u != 0)
        std::copy_n(&dense_[std::size_t{fail_[u] & ~kFoundBit} * 256], 256, row);
      for (std::uint32_t v = first_child_[u]; v < first_child_[u + 1]; ++v)
        row[label_[v]] = v;
    }
    for (std::uint32_t v = first_child_[u]; v < first_child_[u + 1]; ++v) {
      const std::uint32_t target = u == 0 ? 0 : next_state(fail_[u] & ~kFoundBit, label_[v]);
      fail_[v] = target | ((ends_entry[v] || (fail_[target] & kFoundBit)) ? kFoundBit : 0);
    }
  }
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
