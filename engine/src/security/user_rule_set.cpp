/*
 * Narrows down which rules need to run on each line. The constructor files every rule index in one
 * of three groups: with required literals, without anchors, or possibly anchored. For each text,
 * start fills a cursor with byte offsets, add_cursor_lines turns these into hits to visit, and
 * rules_matching consumes the cursor line by line. The cursor's positions only move forward, so
 * lines must come in rising order and belong to the text given to start.
 */
#include "security/user_rule_set.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "security/pattern.hpp"
#include "security/required_literals.hpp"

namespace condensa {
namespace {

// Lines are searched in blocks of about this many bytes (a block ends at a line end).
constexpr std::size_t kBlockBytes = 4096;

// The combined program of a pattern file's rules fits well inside this; the rest is left to the
// search's state cache.
constexpr std::int64_t kSetMemoryBytes = 64 << 20;

// A line on which the literal search names more rules than this has them searched together.
constexpr std::size_t kMostRulesRunAlone = 8;

// Conservative: an escaped `$` or a `^` inside a class also counts as an anchor.
bool may_hold_line_anchor(std::string_view pattern) {
  // A needless yes only costs line-by-line searching, but a missed anchor could lose matches,
  // because a block's edges are not the edges of each line in it.
  return pattern.find_first_of("^$") != std::string_view::npos ||
         pattern.find("\\A") != std::string_view::npos ||
         pattern.find("\\z") != std::string_view::npos;
}

// Looks for the first line feed at or after start + kBlockBytes and ends just past it, so the next
// block begins on a new line. From start 0 with that feed at 4100, the end is 4101. Without a feed
// the block takes the rest of the text.
std::size_t block_end_after(std::string_view text, std::size_t start) {
  const std::size_t from = std::min(text.size(), start + kBlockBytes);
  if (from >= text.size())
    return text.size();
  const void* feed = std::memchr(text.data() + from, '\n', text.size() - from);
  return feed == nullptr
             ? text.size()
             : static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) + 1;
}

}  // namespace

UserRuleSet::UserRuleSet(const std::vector<CustomSecretRule>& rules) : rules_(rules) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const std::string& text = rules[i].pattern->search_text();
    if (std::optional<RequiredLiterals> literals = required_literals(text)) {
      literals_.add(*literals, i);
      literal_rules_.rules.push_back(i);
      continue;
    }
    Group& group = may_hold_line_anchor(text) ? anchored_ : anywhere_;
    group.rules.push_back(i);
  }
  // Comes after the loop because the literal search needs all its texts first. The combined set
  // for literal rules is left to literal_group.
  literals_.build();
  build(anywhere_, rules);
  build(anchored_, rules);
}

// call_once lets a const object shared by threads build the set a single time while other callers
// wait. It reads the copy in rules_, as the constructor's argument may be gone by then.
const UserRuleSet::Group& UserRuleSet::literal_group() const {
  std::call_once(literal_rules_built_, [this] { build(literal_rules_, rules_); });
  return literal_rules_;
}

void UserRuleSet::build(Group& group, const std::vector<CustomSecretRule>& rules) {
  if (group.rules.empty())
    return;
  RE2::Options options = secret_pattern_options();
  options.set_max_mem(kSetMemoryBytes);
  auto set = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
  // Each pattern compiled on its own already, so adding it fails only for want of memory; then
  // the group goes without a set and every line is searched rule by rule.
  for (const std::size_t rule : group.rules) {
    const std::string& text = rules[rule].pattern->search_text();
    // Set numbers its patterns from 0 in the order they are added, so a pattern's number is its
    // position in group.rules. add_matching relies on this.
    if (set->Add(re2::StringPiece(text.data(), text.size()), nullptr) < 0)
      return;
  }
  // The set is stored only once compiled, since it cannot be matched before that.
  if (set->Compile())
    group.set = std::move(set);
}

bool UserRuleSet::Group::matches(std::string_view text) const {
  if (rules.empty())
    return false;
  if (!set)
    return true;
  RE2::Set::ErrorInfo error{};
  // Passing no result vector asks only for yes or no, so the search can stop early.
  if (set->Match(re2::StringPiece(text.data(), text.size()), nullptr, &error))
    return true;
  // A search that ran out of memory decides nothing: the line is searched rule by rule.
  return error.kind != RE2::Set::kNoError;
}

// Appends to out and keeps what is there. The found vector is scratch space that Match clears,
// kept in the cursor to avoid an allocation per line. If the search fails, the whole group is
// added.
void UserRuleSet::Group::add_matching(std::string_view text, std::vector<int>& found,
                                      std::vector<std::size_t>& out) const {
  if (rules.empty())
    return;
  RE2::Set::ErrorInfo error{};
  if (set && (set->Match(re2::StringPiece(text.data(), text.size()), &found, &error) ||
              error.kind == RE2::Set::kNoError)) {
    // Turns set positions back into rule indices: in a group holding rules 2, 5 and 9, position 1
    // means rule 5.
    for (const int index : found)
      out.push_back(rules[static_cast<std::size_t>(index)]);
    return;
  }
  out.insert(out.end(), rules.begin(), rules.end());
}

UserRuleSet::Cursor UserRuleSet::start(std::string_view text) const {
  Cursor cursor;
  if (!literals_.empty()) {
    cursor.literal_hits = literals_.find_all(text);
    cursor.ascii_case_letters = find_ascii_case_letters(text);
  }
  if (anywhere_.rules.empty())
    return cursor;
  // A block's end is past its start whenever text remains, so the loop finishes.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = block_end_after(text, start);
    if (anywhere_.matches(text.substr(start, end - start)))
      cursor.blocks.emplace_back(start, end);
    start = end;
  }
  return cursor;
}

void UserRuleSet::add_cursor_lines(std::string_view text, const Cursor& cursor,
                                   std::vector<AnchorHit>& hits) {
  std::vector<AnchorHit> lines;
  for (const LiteralSearch::Hit& hit : cursor.literal_hits)
    lines.push_back({hit.offset, 0});
  for (const std::size_t offset : cursor.ascii_case_letters)
    lines.push_back({offset, 0});
  for (const auto& [start, end] : cursor.blocks) {
    // Every line of a matching block gets a hit at its start, because the block search does not
    // tell which line matched.
    for (std::size_t line = start; line < end;) {
      lines.push_back({line, 0});
      const void* feed = std::memchr(text.data() + line, '\n', end - line);
      if (feed == nullptr)
        break;
      line = static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) + 1;
    }
  }
  if (lines.empty())
    return;
  const auto by_offset = [](const AnchorHit& a, const AnchorHit& b) { return a.offset < b.offset; };
  // The three sources are appended one after another, and the merge needs sorted input; hits must
  // arrive sorted too. Hits at 10 and 50 with lines at 30 and 0 become 0, 10, 30, 50. At equal
  // offsets the existing hit stays first.
  std::sort(lines.begin(), lines.end(), by_offset);
  std::vector<AnchorHit> merged;
  merged.reserve(hits.size() + lines.size());
  std::merge(hits.begin(), hits.end(), lines.begin(), lines.end(), std::back_inserter(merged),
             by_offset);
  hits = std::move(merged);
}

void UserRuleSet::rules_matching(const TextLine& line, Cursor& cursor,
                                 std::vector<std::size_t>& rules) const {
  rules.clear();
  if (!literal_rules_.rules.empty()) {
    const std::size_t line_end = line.offset + line.text.size();
    std::size_t& next = cursor.next_literal_hit;
    // Drops hits in lines the caller did not pass.
    while (next < cursor.literal_hits.size() && cursor.literal_hits[next].offset < line.offset)
      ++next;
    // Once the hits name too many rules, the rest need not be gathered.
    bool too_many = false;
    const auto add_rules_of = [&](const LiteralSearch::Hit& hit) {
      const std::vector<std::size_t>& named = literals_.rules_of(hit.literal);
      // Repeats count as well, since duplicates are removed only at the end: with 6 gathered, a
      // hit naming 3 more makes 9 and passes the limit of 8. The flag then stays set, but the loop
      // below still moves the cursor past this line.
      too_many = too_many || rules.size() + named.size() > kMostRulesRunAlone;
      if (!too_many)
        rules.insert(rules.end(), named.begin(), named.end());
    };
    for (; next < cursor.literal_hits.size() && cursor.literal_hits[next].offset < line_end; ++next)
      add_rules_of(cursor.literal_hits[next]);
    // The hits in the cursor come from the text as it stands, so a line with either letter is
    // searched again after replacement.
    if (line.text.find(kLongS) != std::string_view::npos ||
        line.text.find(kKelvinSign) != std::string_view::npos) {
      for (const LiteralSearch::Hit& hit :
           literals_.find_all(replace_ascii_case_letters(line.text)))
        add_rules_of(hit);
    }
    // The partial list is dropped because the group search covers all literal rules, including
    // those already gathered.
    if (too_many) {
      rules.clear();
      const Group& group = literal_group();
      if (group.matches(line.text))
        group.add_matching(line.text, cursor.found, rules);
    }
  }
  // Skips blocks that end at or before this line. With blocks [0, 4101) and [8200, 12310), a line
  // at 4101 passes the first and lies before the second, so the unanchored rules are not searched.
  while (cursor.next_block < cursor.blocks.size() &&
         cursor.blocks[cursor.next_block].second <= line.offset)
    ++cursor.next_block;
  const bool in_block = cursor.next_block < cursor.blocks.size() &&
                        cursor.blocks[cursor.next_block].first <= line.offset;
  if (in_block && anywhere_.matches(line.text))
    anywhere_.add_matching(line.text, cursor.found, rules);
  if (anchored_.matches(line.text))
    anchored_.add_matching(line.text, cursor.found, rules);
  // Sorting gives the promised order and puts equal indices side by side, which unique needs.
  std::sort(rules.begin(), rules.end());
  rules.erase(std::unique(rules.begin(), rules.end()), rules.end());
}

}  // namespace condensa
