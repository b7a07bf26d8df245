/*
 * Lookups go through three flat buffers: a key's hash leads to a slot, the slot names an entry,
 * and the entry gives the node's index and where its key starts in the shared text. Inserting
 * grows the slot table if needed, then either changes the entry found or appends a key and an
 * entry and points the free slot at them. Single keys are never removed; `clear` drops them all at
 * once. A pointer from a lookup points into the entry list, so a later insertion or `reserve_more`
 * can leave it dangling.
 */
#include "tree/path_index.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>

#include "support/huge_pages.hpp"

namespace zarovadav2::tree {
namespace {

constexpr std::size_t kFewestSlots = 16;

// Asks for the pages of a buffer that is about to be filled in one call, as huge pages wherever
// whole ones fit: a large scan's index fills megabytes, and a fresh page faulted in as it is
// first written is dear on virtual machines.
void prefault(void* data, std::size_t bytes) {
  support::advise_huge_pages(data, bytes);
  support::prefault_for_writing(data, bytes);
}

std::uint32_t hash_of(std::string_view key) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}

}  // namespace

void PathIndex::insert_or_assign(const std::filesystem::path& path, std::size_t index) {
  std::string storage;
  insert_or_assign_key(path_key_view(path.native(), storage), index);
}

const std::size_t* PathIndex::find(const std::filesystem::path& path) const {
  std::string storage;
  return find_key(path_key_view(path.native(), storage));
}

void PathIndex::insert_or_assign_key(std::string_view key, std::size_t index) {
  // Growing comes first because it replaces the table that `slot` below refers to, and because the
  // probe needs a free slot to end on. Sixteen slots hold eight keys; the ninth makes 18 > 16, and
  // the table grows to 32.
  if ((entries_.size() + 1) * 2 > slots_.size())
    grow_slots(entries_.size() + 1);
  const std::uint32_t hash = hash_of(key);
  Slot& slot = slots_[slot_of(key, hash)];
  if (slot.entry != 0) {
    entries_[slot.entry - 1].index = index;
    return;
  }
  entries_.push_back(Entry{keys_.size(), index});
  keys_.append(key);
  slot = Slot{hash, static_cast<std::uint32_t>(entries_.size())};
}

const std::size_t* PathIndex::find_key(std::string_view key) const {
  if (slots_.empty())
    return nullptr;
  const Slot& slot = slots_[slot_of(key, hash_of(key))];
  return slot.entry == 0 ? nullptr : &entries_[slot.entry - 1].index;
}

void PathIndex::reserve_more(std::size_t count, std::size_t key_bytes) {
  entries_.reserve(entries_.size() + count);
  keys_.reserve(keys_.size() + key_bytes);
  prefault(entries_.data() + entries_.size(),
           (entries_.capacity() - entries_.size()) * sizeof(Entry));
  prefault(keys_.data() + keys_.size(), keys_.capacity() - keys_.size());
  if ((entries_.size() + count) * 2 > slots_.size())
    grow_slots(entries_.size() + count);
}

void PathIndex::clear() {
  keys_.clear();
  entries_.clear();
  slots_.assign(slots_.size(), Slot{});
}

std::string_view PathIndex::key_of(std::size_t entry) const {
  const std::size_t start = entries_[entry].key_start;
  const std::size_t end =
      entry + 1 < entries_.size() ? entries_[entry + 1].key_start : keys_.size();
  return std::string_view(keys_).substr(start, end - start);
}

std::size_t PathIndex::slot_of(std::string_view key, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t position = hash & mask;; position = (position + 1) & mask) {
    const Slot& slot = slots_[position];
    // The stored hash is compared first, so key text is read only on a likely match.
    if (slot.entry == 0 || (slot.hash == hash && key_of(slot.entry - 1) == key))
      return position;
  }
}

void PathIndex::grow_slots(std::size_t count) {
  std::vector<Slot> old = std::move(slots_);
  const std::size_t size = std::max(kFewestSlots, std::bit_ceil(count * 2));
  slots_.reserve(size);
  // The pages must be asked for before `assign` first writes to them, hence the separate
  // `reserve`.
  prefault(slots_.data(), size * sizeof(Slot));
  slots_.assign(size, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.entry == 0)
      continue;
    // The old keys are all different, so each needs just the next free slot, and the stored hash
    // saves hashing its text again.
    std::size_t position = slot.hash & mask;
    while (slots_[position].entry != 0)
      position = (position + 1) & mask;
    slots_[position] = slot;
  }
}

}  // namespace zarovadav2::tree
