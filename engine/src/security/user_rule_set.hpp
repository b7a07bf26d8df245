#pragma once

#include <re2/set.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "condensa/secrets.hpp"

namespace condensa {

// Which user rules can match a line. The rules are searched together, so a line costs one search
// of a combined program rather than one search per rule; only the rules that match somewhere in
// the line are then run on their own for their matches. That gives the same matches as running
// every rule on every line.
//
// Rules without line anchors (`^`, `$`, `\A`, `\z`) match in a line exactly when they match in
// that line inside a longer stretch of text, apart from matches reaching across lines, which
// only make a stretch look worth a closer look. Those rules are first searched over blocks of
// lines, and only a block that matches is searched line by line. Rules with anchors are searched
// line by line.
//
// Read-only once built; may be used from several threads at once.
class UserRuleSet {
 public:
  explicit UserRuleSet(const std::vector<CustomSecretRule>& rules);

  // Where the block search stands; one per walk over a text, lines passed in order.
  struct Cursor {
    std::size_t block_end = 0;
    bool block_matches = false;
    std::vector<int> found;
  };

  // Fills `rules` with the indices, ascending, of the user rules that match somewhere in `line`.
  void rules_matching(std::string_view text, const TextLine& line, Cursor& cursor,
                      std::vector<std::size_t>& rules) const;

 private:
  // A combined search over some rules; without `set` (it could not be built) every rule of the
  // group counts as matching.
  struct Group {
    std::unique_ptr<RE2::Set> set;
    std::vector<std::size_t> rules;
    bool matches(std::string_view text) const;
    void add_matching(std::string_view text, std::vector<int>& found,
                      std::vector<std::size_t>& rules) const;
  };

  static void build(Group& group, const std::vector<CustomSecretRule>& rules);

  Group anywhere_;
  Group anchored_;
};

struct UserRuleSetSlot {
  std::once_flag once;
  std::unique_ptr<UserRuleSet> set;
};

}  // namespace condensa
