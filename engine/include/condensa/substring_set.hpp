#pragma once

// A fixed set of texts searched for together: one pass over a text tells whether it contains any
// of them, in time linear in the text's length however many texts the set holds.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace condensa {

// An Aho-Corasick automaton over the entries. Nodes are numbered level by level, so the children
// of a node are one run of numbers, ordered by their byte. Entries that contain another entry as a
// prefix add nothing to a containment test and are left out of it.
class SubstringSet {
 public:
  // Contains nothing.
  SubstringSet();
  explicit SubstringSet(std::vector<std::string> entries);

  bool empty() const { return first_child_.empty(); }

  // True when `text` contains an entry as a substring (exact bytes). An empty entry is contained
  // in every text.
  bool found_in(std::string_view text) const;
  // The same on the ASCII lower-case form of `text`, for entries given in lower case.
  bool found_in_ascii_lowered(std::string_view text) const;

 private:
  template <bool kLowered>
  bool search(std::string_view text) const;
  std::uint32_t child(std::uint32_t node, unsigned char byte) const;

  static constexpr std::uint32_t kFoundBit = std::uint32_t{1} << 31;

  // Per node: the index of its first child (and one more entry past the last node), the byte on
  // the edge into it, its failure link with `kFoundBit` set when it or a node on its failure
  // chain ends an entry.
  std::vector<std::uint32_t> first_child_;
  std::vector<unsigned char> label_;
  std::vector<std::uint32_t> fail_;
  // The root's children by byte; 0 where it has none.
  std::vector<std::uint32_t> root_next_;
};

// A `SubstringSet` built once, on first use, by whichever thread needs it first; the others wait.
struct SubstringSetSlot {
  std::once_flag once;
  SubstringSet set;
};

}  // namespace condensa
