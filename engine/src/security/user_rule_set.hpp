#pragma once

#include <re2/set.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "condensa/secrets.hpp"
#include "security/literal_search.hpp"

namespace condensa {

// Which user rules can match a line, found without running every rule on every line; only those
// rules are then run on the line for their matches. That gives the same matches as running every
// rule on every line.
//
// Most rules start with a literal text (a token prefix): every match holds one of a few texts.
// One literal search over the whole text finds the lines holding them, and only there are those
// rules run; a line holding the texts of many such rules has them searched together instead, so
// that many rules sharing a common text cost no more than the combined search.
//
// The other rules are searched together, as one combined program. Rules without line anchors
// (`^`, `$`, `\A`, `\z`) match in a line exactly when they match in that line inside a longer
// stretch of text, apart from matches reaching across lines, which only make a stretch look worth
// a closer look. Those rules are first searched over blocks of lines, and only a block that
// matches is searched line by line. Rules with anchors are searched line by line.
//
// Read-only once built; may be used from several threads at once.
class UserRuleSet {
 public:
  explicit UserRuleSet(const std::vector<CustomSecretRule>& rules);
  UserRuleSet(const UserRuleSet&) = delete;
  UserRuleSet& operator=(const UserRuleSet&) = delete;

  // One walk over a text: where the literal starts occur, where letters that match ASCII letters
  // of another case are (see `kLongS`), the blocks in which a rule without anchors matches, and
  // where the walk stands among them (lines are passed in order).
  struct Cursor {
    std::vector<LiteralSearch::Hit> literal_hits;
    std::size_t next_literal_hit = 0;
    std::vector<std::size_t> ascii_case_letters;
    std::vector<std::pair<std::size_t, std::size_t>> blocks;  // [start, end) byte offsets
    std::size_t next_block = 0;
    std::vector<int> found;
  };
  Cursor start(std::string_view text) const;

  // True when some rule has anchors and no literal start, so every line must be searched;
  // otherwise only the lines the cursor names can hold a match.
  bool searches_every_line() const { return !anchored_.rules.empty(); }
  // Adds a hit (no pattern bits) in every line the cursor names, keeping `hits` sorted by offset,
  // so a walk over the hits visits those lines.
  static void add_cursor_lines(std::string_view text, const Cursor& cursor,
                               std::vector<AnchorHit>& hits);

  // Fills `rules` with the indices, ascending, of the user rules that may match in `line`: at
  // least every rule that matches somewhere in it.
  void rules_matching(const TextLine& line, Cursor& cursor, std::vector<std::size_t>& rules) const;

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
  // The rules with a literal start, searched together: built on the first line that needs it.
  const Group& literal_group() const;
  std::vector<CustomSecretRule> rules_;  // shared patterns: the set may outlive the scanner
  LiteralSearch literals_;
  mutable Group literal_rules_;
  mutable std::once_flag literal_rules_built_;
  Group anywhere_;
  Group anchored_;
};

struct UserRuleSetSlot {
  std::once_flag once;
  std::unique_ptr<UserRuleSet> set;
};

}  // namespace condensa
