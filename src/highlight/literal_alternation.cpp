#include "highlight/literal_alternation.hpp"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace zarovadav2::highlight {
namespace {

// One literal character of an alternative: as written, and the character it matches.
struct Unit {
  std::string_view text;
  std::string_view key;
};
using Alternative = std::vector<Unit>;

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

// The alternatives of `alternatives`, all from character `depth` on, written as a prefix tree;
// `count` is set to the number of alternatives at the top of what is written.
std::string prefix_tree(const std::vector<const Alternative*>& alternatives, std::size_t depth,
                        std::size_t& count) {
  std::string out;
  count = 0;
  bool wrote_empty = false;
  std::size_t i = 0;
  while (i < alternatives.size()) {
    // A run of non-empty alternatives: regrouped by their next character, in order of first use.
    std::size_t end = i;
    while (end < alternatives.size() && alternatives[end]->size() > depth)
      ++end;
    std::vector<std::vector<const Alternative*>> groups;
    for (std::size_t k = i; k < end; ++k) {
      std::string_view key = (*alternatives[k])[depth].key;
      std::vector<const Alternative*>* group = nullptr;
      for (auto& candidate : groups) {
        if ((*candidate.front())[depth].key == key) {
          group = &candidate;
          break;
        }
      }
      if (group == nullptr)
        group = &groups.emplace_back();
      group->push_back(alternatives[k]);
    }
    for (const auto& group : groups) {
      if (count++ > 0)
        out += '|';
      out += (*group.front())[depth].text;
      if (group.size() == 1) {
        for (std::size_t u = depth + 1; u < group.front()->size(); ++u)
          out += (*group.front())[u].text;
        continue;
      }
      std::size_t inner_count = 0;
      std::string inner = prefix_tree(group, depth + 1, inner_count);
      if (inner_count > 1)
        out += "(?:" + inner + ")";
      else
        out += inner;
    }
    if (end < alternatives.size()) {
      // An empty alternative stays between the ones before and after it; a repeated one could
      // only fail again, so it is written once.
      if (!wrote_empty) {
        if (count++ > 0)
          out += '|';
        wrote_empty = true;
      }
      ++end;
    }
    i = end;
  }
  return out;
}

class Rewriter {
 public:
  explicit Rewriter(std::string_view source) : source_(source) {}

  std::optional<std::string> run() {
    std::string out;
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
      std::vector<Alternative> alternatives;
      if (literal_alternatives(alternatives) && alternatives.size() >= kMinFactoredAlternatives) {
        std::vector<const Alternative*> all;
        for (const Alternative& alternative : alternatives)
          all.push_back(&alternative);
        std::size_t count = 0;
        out += opener;
        out += prefix_tree(all, 0, count);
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

  // Reads a group body made only of literal characters and '|', up to its ')'; false (position
  // undefined) for anything else.
  bool literal_alternatives(std::vector<Alternative>& alternatives) {
    alternatives.assign(1, Alternative());
    while (more()) {
      unsigned char c = peek();
      if (c == ')')
        return true;
      if (c == '|') {
        alternatives.emplace_back();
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
      alternatives.back().push_back(unit);
    }
    return false;
  }

  std::string_view source_;
  std::size_t at_ = 0;
};

}  // namespace

std::string factor_literal_alternations(std::string_view source) {
  if (has_unsafe_options(source))
    return std::string(source);
  std::optional<std::string> rewritten = Rewriter(source).run();
  return rewritten ? std::move(*rewritten) : std::string(source);
}

}  // namespace zarovadav2::highlight
