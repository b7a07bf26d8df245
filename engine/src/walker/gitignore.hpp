#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace condensa::walker {

enum class IgnoreMatch : uint8_t { None, Ignore, Whitelist };

// One piece of a compiled glob. Stars never cross '/', the recursive forms do.
struct GlobToken {
  enum class Kind : uint8_t {
    Literal,          // one byte
    AnyByte,          // '?': one byte other than '/'
    Class,            // '[...]': one byte of the set, never '/'
    Star,             // '*' (or a run of stars inside a component): bytes without '/'
    RecursivePrefix,  // leading "**/": nothing, or any path ending in '/'
    RecursiveMiddle,  // "/**/": '/' or '/' ... '/'
    RecursiveSuffix,  // trailing "/**": '/' and anything after it
  };
  Kind kind = Kind::Literal;
  char byte = 0;
  std::bitset<256> set;  // for Class, negation already applied
};

// One line of an ignore file, compiled.
struct GitignorePattern {
  enum class Shape : uint8_t {
    BaseName,        // "name" anywhere: the last component equals `text`
    BaseNameSuffix,  // "*text" anywhere: the last component ends with `text`
    BaseNameGlob,    // any other glob without '/' anywhere: `tokens` match the last component
    WholePath,       // without wildcards: the path equals `text`
    PathGlob,        // no recursive form: `tokens` match the path, '/' only by itself
    General,         // anything else, matched token by token
  };
  std::string original;
  bool whitelist = false;
  bool only_dir = false;
  Shape shape = Shape::General;
  std::string text;  // for the literal shapes; for the glob shapes, the literal run they start with
  std::vector<GlobToken> tokens;

  bool matches(std::string_view path, std::string_view base_name) const;
};

// The patterns of one ignore file. Paths given to `matched` are relative to the file's folder,
// '/'-separated, without a leading "./" or '/'. The last matching pattern decides.
class Gitignore {
 public:
  static Gitignore from_text(std::string_view text);

  // Adds one line (without its line end), trimmed as git trims it; blank lines, comments and
  // patterns that match nothing are skipped.
  void add_line(std::string_view line);

  IgnoreMatch matched(std::string_view path, bool is_dir) const;

  bool empty() const { return patterns_.empty(); }
  const std::vector<GitignorePattern>& patterns() const { return patterns_; }

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // The highest pattern index per key, once over every pattern and once over those that also
  // apply to files (not folder-only).
  struct BestIndex {
    int any = -1;
    int files = -1;
  };
  using Index = std::unordered_map<std::string, BestIndex, TextHash, std::equal_to<>>;

  int best_match(std::string_view path, std::string_view base_name, bool is_dir) const;

  std::vector<GitignorePattern> patterns_;
  Index base_names_;
  Index whole_paths_;
  // Suffix patterns holding a '.', keyed by the text after their last '.': a name can only end
  // with such a suffix when its own extension is that text. In file order.
  std::unordered_map<std::string, std::vector<int>, TextHash, std::equal_to<>> suffixes_;
  // Every other pattern, in file order.
  std::vector<int> scanned_;
};

// Compiles one glob (after the ignore-file rules have been applied to the line), read as git's
// wildmatch reads it. False when git's wildmatch would match nothing with it: an unclosed class,
// an unknown "[:name:]" class or a dangling escape.
bool compile_glob(std::string_view glob, std::vector<GlobToken>& tokens);

// Matches a whole path against compiled tokens; linear in the path length per token.
bool glob_matches(const std::vector<GlobToken>& tokens, std::string_view path);

// The same for tokens without recursive forms, where each '/' of the pattern must meet the
// matching '/' of the path, so backtracking to the latest star is enough.
bool wildcard_matches(const GlobToken* tokens, size_t count, std::string_view text);

}  // namespace condensa::walker
