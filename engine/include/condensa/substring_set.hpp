#pragma once

// A fixed set of texts searched for together: one pass over a text tells whether it contains any
// of them, in time linear in the text's length however many texts the set holds.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace condensa {

class MappedMemory;
class SubstringSetHelpers;

// An Aho-Corasick automaton over the entries. Nodes are numbered level by level, so the children
// of a node are one run of numbers, ordered by their byte. Entries that contain another entry as a
// prefix add nothing to a containment test and are left out of it.
//
// Threads: a set of 16384 entries or more is built by the constructing thread and up to 5 threads
// of its own (at most half the cores), which end before the constructor returns. A built set is
// only read, by any number of threads at once.
class SubstringSet {
 public:
  // How the entries are taken: as given, or in ASCII lower case.
  enum class Fold { None, AsciiLower };

  // Contains nothing.
  SubstringSet();
  explicit SubstringSet(const std::vector<std::string>& entries, Fold fold = Fold::None);
  // The texts viewed are read while the set is built, not kept.
  explicit SubstringSet(std::vector<std::string_view> entries, Fold fold = Fold::None);
  ~SubstringSet();
  SubstringSet(SubstringSet&&) noexcept;
  SubstringSet& operator=(SubstringSet&&) noexcept;

  bool empty() const { return node_count_ == 0; }

  // True when `text` contains an entry as a substring (exact bytes). An empty entry is contained
  // in every text.
  bool found_in(std::string_view text) const;
  // The same on the ASCII lower-case form of `text`, for entries in lower case (given so, or
  // folded).
  bool found_in_ascii_lowered(std::string_view text) const;
  // `found_in_ascii_lowered` of each text, in `found` (1 or 0 a text). The texts are searched
  // side by side: a search waits on one memory read after another, and the reads of several
  // searches wait together.
  void found_in_each_ascii_lowered(std::span<const std::string_view> texts,
                                   std::vector<char>& found) const;

 private:
  // The steps of a build, on this thread and the helpers. `build_trie` returns the
  // first node of each depth, and the node count past the deepest.
  std::vector<std::uint32_t> build_trie(const std::vector<std::string_view>& kept,
                                        const std::vector<std::uint32_t>& shared,
                                        SubstringSetHelpers& helpers);
  void link_failures(const std::vector<std::uint32_t>& level_start, SubstringSetHelpers& helpers);
  // Links the children of the nodes [begin, end) and fills the dense rows among these nodes.
  void link_nodes(std::uint32_t begin, std::uint32_t end);
  template <bool kLowered>
  bool search(std::string_view text) const;
  std::uint32_t child(std::uint32_t node, unsigned char byte) const;
  // The state after reading `byte` in `state`, failure links followed.
  std::uint32_t next_state(std::uint32_t state, unsigned char byte) const;

  static constexpr std::uint32_t kFoundBit = std::uint32_t{1} << 31;

  // The tables below, in one mapping: they are written once, megabytes of them for a large set,
  // and huge pages spare most of the first touches of their pages.
  std::unique_ptr<MappedMemory> memory_;
  std::uint32_t node_count_ = 0;
  // Per node (and one more past the last node, for the end of its children): the index of its
  // first child, and its failure link with `kFoundBit` set when it or a node on its failure chain
  // ends an entry. Side by side, as a search reads them together: the link to test the state it
  // reached, the children to leave it.
  struct Node {
    std::uint32_t first_child;
    std::uint32_t fail;
  };
  Node* nodes_ = nullptr;
  // Per node: the byte on the edge into it.
  unsigned char* label_ = nullptr;
  // For the first `dense_rows_` nodes (the shallowest, the root first), the next state for every
  // byte, 256 a node.
  std::uint32_t dense_rows_ = 0;
  std::uint32_t* dense_ = nullptr;
};

// A `SubstringSet` built once, on first use, by whichever thread needs it first; the others wait.
struct SubstringSetSlot {
  std::once_flag once;
  SubstringSet set;
};

}  // namespace condensa
