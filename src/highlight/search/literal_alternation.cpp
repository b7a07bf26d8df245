#include "highlight/search/literal_alternation.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace zarovadav2::highlight::search {
namespace {

// One literal character of an alternative: as written, and the character it matches.
struct Unit {
  std::string_view text;
  std::string_view key;
};

// An alternative: its characters, in a list shared by all alternatives of its group.
struct Alternative {
  const Unit* units;
  std::size_t size;
};

bool is_special(unsigned char c) {
  return c == 0 || std::strchr("\\^$.|?*+()[]{}", c) != nullptr;
}

bool is_alphanumeric(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Option groups that change how literals match or how the pattern is read, and comments (which
// may hold parentheses): such patterns are not rewritten.
bool has_unsafe_options(std::string_view source) {
  if (source.find("(?#") != std::string_view::npos)
    return true;
  for (std::size_t at = source.find("(?"); at != std::string_view::npos;
       at = source.find("(?", at + 1)) {
    for (std::size_t j = at + 2; j < source.size(); ++j) {
      char c = source[j];
      if (c == 'i' || c == 'x')
        return true;
      if (c != 'm' && c != '-')
        break;
    }
  }
  return false;
}

// Appends the alternatives [begin, end), all from character `depth` on, written as a prefix
// tree; `count` is set to the number of alternatives at the top of what is written. Reorders the
// alternatives (each run of non-empty ones by their next character, in order of first use).
void write_prefix_tree(Alternative* begin, Alternative* end, std::size_t depth, std::string& out,
                       std::size_t& count) {
  count = 0;
  bool wrote_empty = false;
  Alternative* i = begin;
  while (i < end) {
    // A run of non-empty alternatives: regrouped by their next character, in order of first use.
    Alternative* run_end = i;
    while (run_end < end && run_end->size > depth)
      ++run_end;
    for (Alternative* group = i; group < run_end;) {
      std::string_view key = group->units[depth].key;
      Alternative* group_end = group + 1;
      for (Alternative* later = group + 1; later < run_end; ++later) {
        if (later->units[depth].key == key)
          std::rotate(group_end++, later, later + 1);
      }
      if (count++ > 0)
        out += '|';
      out += group->units[depth].text;
      if (group_end - group == 1) {
        for (std::size_t u = depth + 1; u < group->size; ++u)
          out += group->units[u].text;
      } else {
        std::size_t open = out.size();
        out += "(?:";
        std::size_t inner_count = 0;
        write_prefix_tree(group, group_end, depth + 1, out, inner_count);
        if (inner_count > 1)
          out += ')';
        else
          out.erase(open, 3);
      }
      group = group_end;
    }
    if (run_end < end) {
      // An empty alternative stays between the ones before and after it; a repeated one could
      // only fail again, so it is written once.
      if (!wrote_empty) {
        if (count++ > 0)
          out += '|';
        wrote_empty = true;
      }
      ++run_end;
    }
    i = run_end;
  }
}

class Rewriter {
 public:
  explicit Rewriter(std::string_view source) : source_(source) {}

  std::optional<std::string> run() {
    std::string out;
    out.reserve(source_.size());
    if (!copy_sequence(out, false) || at_ != source_.size())
      return std::nullopt;
    return out;
  }

 private:
  bool more() const { return at_ < source_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(source_[at_]); }

  // Copies up to the ')' that closes the current group (or the end), rewriting groups inside
  // unless `verbatim`.
  bool copy_sequence(std::string& out, bool verbatim) {
    while (more()) {
      unsigned char c = peek();
      if (c == ')')
        return true;
      if (c == '\\') {
        if (at_ + 1 >= source_.size())
          return false;
        out += source_.substr(at_, 2);
        at_ += 2;
      } else if (c == '[') {
        if (!copy_class(out))
          return false;
      } else if (c == '(') {
        if (!group(out, verbatim))
          return false;
      } else {
        out += static_cast<char>(c);
        ++at_;
      }
    }
    return true;
  }

  // [...] with nested classes, escapes and a leading ']' taken as itself.
  bool copy_class(std::string& out) {
    std::size_t start = at_;
    int depth = 0;
    while (more()) {
      unsigned char c = peek();
      if (c == '\\') {
        at_ += 2;
      } else if (c == '[') {
        ++depth;
        ++at_;
        if (more() && peek() == '^')
          ++at_;
        if (more() && peek() == ']')
          ++at_;
      } else if (c == ']') {
        ++at_;
        if (--depth == 0) {
          out += source_.substr(start, at_ - start);
          return true;
        }
      } else {
        ++at_;
      }
    }
    return false;
  }

  bool group(std::string& out, bool verbatim) {
    std::size_t open = at_;
    ++at_;  // (
    bool inner_verbatim = verbatim;
    std::string_view rest = source_.substr(at_);
    if (rest.starts_with("?:") || rest.starts_with("?>") || rest.starts_with("?=") ||
        rest.starts_with("?!")) {
      at_ += 2;
    } else if (rest.starts_with("?<=") || rest.starts_with("?<!")) {
      at_ += 3;
    } else if (rest.starts_with("?<") || rest.starts_with("?'")) {
      std::size_t close = source_.find(rest[1] == '<' ? '>' : '\'', at_ + 2);
      if (close == std::string_view::npos)
        return false;
      at_ = close + 1;
    } else if (rest.starts_with("?")) {
      ++at_;  // options, absent groups, conditionals: copied as written
      inner_verbatim = true;
    }
    std::string_view opener = source_.substr(open, at_ - open);
    if (!inner_verbatim) {
      std::size_t body = at_;
      if (literal_alternatives() && alternatives_.size() >= kMinFactoredAlternatives) {
        std::size_t count = 0;
        out += opener;
        write_prefix_tree(alternatives_.data(), alternatives_.data() + alternatives_.size(), 0, out,
                          count);
        out += ')';
        ++at_;
        return true;
      }
      at_ = body;
    }
    out += opener;
    if (!copy_sequence(out, inner_verbatim) || !more())
      return false;
    out += ')';
    ++at_;
    return true;
  }

  // Reads a group body made only of literal characters and '|', up to its ')', into `units_`
  // and `alternatives_`; false (position undefined) for anything else.
  bool literal_alternatives() {
    units_.clear();
    starts_.clear();
    starts_.push_back(0);
    bool closed = false;
    while (more()) {
      unsigned char c = peek();
      if (c == ')') {
        closed = true;
        break;
      }
      if (c == '|') {
        starts_.push_back(units_.size());
        ++at_;
        continue;
      }
      Unit unit;
      if (c == '\\') {
        if (at_ + 1 >= source_.size())
          return false;
        auto escaped = static_cast<unsigned char>(source_[at_ + 1]);
        if (escaped >= 0x80 || is_alphanumeric(escaped))
          return false;  // classes, anchors, back-references, code points
        unit.text = source_.substr(at_, 2);
        unit.key = source_.substr(at_ + 1, 1);
        at_ += 2;
      } else if (c >= 0x80) {
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length == 0 || at_ + length > source_.size())
          return false;
        for (std::size_t k = 1; k < length; ++k) {
          if ((static_cast<unsigned char>(source_[at_ + k]) & 0xC0) != 0x80)
            return false;
        }
        unit.text = unit.key = source_.substr(at_, length);
        at_ += length;
      } else if (is_special(c)) {
        return false;
      } else {
        unit.text = unit.key = source_.substr(at_, 1);
        ++at_;
      }
      units_.push_back(unit);
    }
    if (!closed)
      return false;
    alternatives_.clear();
    for (std::size_t k = 0; k < starts_.size(); ++k) {
      std::size_t next = k + 1 < starts_.size() ? starts_[k + 1] : units_.size();
      alternatives_.push_back(Alternative{units_.data() + starts_[k], next - starts_[k]});
    }
    return true;
  }

  std::string_view source_;
  std::size_t at_ = 0;
  // The last group body read by literal_alternatives(), kept to spare allocations.
  std::vector<Unit> units_;
  std::vector<std::size_t> starts_;
  std::vector<Alternative> alternatives_;
};

}  // namespace

std::string factor_literal_alternations(std::string_view source) {
  if (has_unsafe_options(source))
    return std::string(source);
  std::optional<std::string> rewritten = Rewriter(source).run();
  return rewritten ? std::move(*rewritten) : std::string(source);
}

}  // namespace zarovadav2::highlight::search
