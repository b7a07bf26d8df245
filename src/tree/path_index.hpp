#pragma once

// The index from a node's absolute path to its position in the node list, kept compact for whole
// scans.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tree/path_map.hpp"

namespace zarovadav2::tree {

// A node's absolute path to its index, paths compared component by component; a path inserted
// twice names the newer node. A scan inserts every node here, so the keys share one text buffer
// and the table holds plain numbers: a whole scan costs a few large allocations instead of two
// small ones per node.
class PathIndex {
 public:
  // Stores `index` under `path`; an equal key keeps its place and takes the new index.
  void insert_or_assign(const std::filesystem::path& path, std::size_t index);
  const std::size_t* find(const std::filesystem::path& path) const;
  bool contains(const std::filesystem::path& path) const { return find(path) != nullptr; }

  // The same operations on keys already made by `path_key`.
  void insert_or_assign_key(std::string_view key, std::size_t index);
  const std::size_t* find_key(std::string_view key) const;

  // Room for `count` more keys holding at most `key_bytes` bytes together.
  void reserve_more(std::size_t count, std::size_t key_bytes);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear();

 private:
  // Keys are appended in entry order, so a key ends where the next one starts.
  struct Entry {
    std::size_t key_start = 0;
    std::size_t index = 0;
  };
  // Entry 0 marks a free slot, so slots name entries from 1.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = 0;
  };

  std::string_view key_of(std::size_t entry) const;
  // The slot holding `key`, else the free slot where it belongs.
  std::size_t slot_of(std::string_view key, std::uint32_t hash) const;
  void grow_slots(std::size_t count);

  std::string keys_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // open addressing, a power of two in size, at most half full
};

}  // namespace zarovadav2::tree
