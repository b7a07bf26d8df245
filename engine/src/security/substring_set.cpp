#include "condensa/substring_set.hpp"

#include <algorithm>

#include "condensa/text.hpp"

namespace condensa {
namespace {

// A node's children are searched one by one up to this many, by halving beyond.
constexpr std::uint32_t kLinearChildSearch = 8;

// The sorted entries without those that start with an entry before them.
std::vector<std::string> without_extended_prefixes(std::vector<std::string> entries) {
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  std::vector<std::string> kept;
  for (std::string& entry : entries) {
    // In sorted order every entry that starts with a kept entry comes right after it.
    if (!kept.empty() && std::string_view(entry).substr(0, kept.back().size()) == kept.back())
      continue;
    kept.push_back(std::move(entry));
  }
  return kept;
}

}  // namespace

SubstringSet::SubstringSet() = default;

SubstringSet::SubstringSet(std::vector<std::string> entries) {
  const std::vector<std::string> kept = without_extended_prefixes(std::move(entries));
  if (kept.empty())
    return;
  // The trie level by level: a node stands for the run of sorted entries that share its prefix,
  // and its children split that run by the next byte.
  struct Run {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  std::vector<Run> runs{{0, static_cast<std::uint32_t>(kept.size())}};
  std::vector<bool> ends_entry;
  label_.push_back(0);
  std::size_t level_begin = 0;
  for (std::size_t depth = 0; level_begin < runs.size(); ++depth) {
    const std::size_t level_end = runs.size();
    for (std::size_t node = level_begin; node < level_end; ++node) {
      first_child_.push_back(static_cast<std::uint32_t>(runs.size()));
      const Run run = runs[node];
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
        runs.push_back({i, j});
        label_.push_back(static_cast<unsigned char>(byte));
        i = j;
      }
    }
    level_begin = level_end;
  }
  const auto node_count = static_cast<std::uint32_t>(runs.size());
  first_child_.push_back(node_count);
  runs = {};

  fail_.assign(node_count, 0);
  root_next_.assign(256, 0);
  if (ends_entry[0])
    fail_[0] = kFoundBit;
  for (std::uint32_t v = first_child_[0]; v < first_child_[1]; ++v) {
    root_next_[label_[v]] = v;
    fail_[v] = (ends_entry[v] || (fail_[0] & kFoundBit)) ? kFoundBit : 0;
  }
  // Level order: a failure link points to a shallower node, whose own link is already known.
  for (std::uint32_t u = 1; u < node_count; ++u) {
    for (std::uint32_t v = first_child_[u]; v < first_child_[u + 1]; ++v) {
      std::uint32_t state = fail_[u] & ~kFoundBit;
      std::uint32_t target = 0;
      for (;;) {
        if (state == 0) {
          target = root_next_[label_[v]];
          break;
        }
        target = child(state, label_[v]);
        if (target != 0)
          break;
        state = fail_[state] & ~kFoundBit;
      }
      fail_[v] = target | ((ends_entry[v] || (fail_[target] & kFoundBit)) ? kFoundBit : 0);
    }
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
  const auto first = label_.begin() + begin;
  const auto found = std::lower_bound(first, label_.begin() + end, byte);
  return found != label_.begin() + end && *found == byte
             ? static_cast<std::uint32_t>(found - label_.begin())
             : 0;
}

template <bool kLowered>
bool SubstringSet::search(std::string_view text) const {
  if (empty())
    return false;
  if (fail_[0] & kFoundBit)
    return true;
  std::uint32_t state = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(kLowered ? ascii_lower(c) : c);
    for (;;) {
      if (state == 0) {
        state = root_next_[byte];
        break;
      }
      if (const std::uint32_t next = child(state, byte); next != 0) {
        state = next;
        break;
      }
      state = fail_[state] & ~kFoundBit;
    }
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
