/*
 * Compiles gitignore text into patterns and finds the one that decides a path. from_text passes
 * lines to add_line, which compiles each into tokens, has classify choose the cheapest way to
 * match it, and files its index under a lookup table or a scan list. matched asks best_match for
 * the highest index that fits, since a later pattern overrides an earlier one. Simple shapes
 * compare strings, globs without recursion go through wildcard_matches, and the rest through
 * glob_matches. An index is the pattern's place in patterns_, so the order of adding must be kept.
 */
#include "walker/gitignore.hpp"

#include <algorithm>
#include <utility>

namespace condensa::walker {
namespace {

using Kind = GlobToken::Kind;

GlobToken literal(char byte) {
  GlobToken token;
  token.kind = Kind::Literal;
  token.byte = byte;
  return token;
}

GlobToken of_kind(Kind kind) {
  GlobToken token;
  token.kind = kind;
  return token;
}

bool is_ascii_alpha(unsigned c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(unsigned c) {
  return c >= '0' && c <= '9';
}

bool is_ascii_graph(unsigned c) {
  return c > 0x20 && c < 0x7f;
}

// The POSIX class `name` as git's wildmatch reads it: ASCII only, whatever the locale, and
// "space" without '\v' and '\f'. False for a name git does not know.
bool add_posix_class(std::string_view name, std::bitset<256>& set) {
  using Test = bool (*)(unsigned);
  static constexpr std::pair<std::string_view, Test> kClasses[] = {
      {"alnum", [](unsigned c) { return is_ascii_alpha(c) || is_ascii_digit(c); }},
      {"alpha", is_ascii_alpha},
      {"blank", [](unsigned c) { return c == ' ' || c == '\t'; }},
      {"cntrl", [](unsigned c) { return c < 0x20 || c == 0x7f; }},
      {"digit", is_ascii_digit},
      {"graph", is_ascii_graph},
      {"lower", [](unsigned c) { return c >= 'a' && c <= 'z'; }},
      {"print", [](unsigned c) { return c >= 0x20 && c < 0x7f; }},
      {"punct",
       [](unsigned c) { return is_ascii_graph(c) && !is_ascii_alpha(c) && !is_ascii_digit(c); }},
      {"space", [](unsigned c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }},
      {"upper", [](unsigned c) { return c >= 'A' && c <= 'Z'; }},
      {"xdigit",
       [](unsigned c) { return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }},
  };
  for (const auto& [class_name, test] : kClasses) {
    if (class_name != name)
      continue;
    // Stops at 0x80, so bytes of multi-byte characters are in no named class.
    for (unsigned c = 0; c < 0x80; ++c) {
      if (test(c))
        set.set(c);
    }
    return true;
  }
  return false;
}

// Parses "[...]" starting after the '['; `i` ends after the ']'. As git's wildmatch reads it: a
// leading '!' or '^' negates, a ']' right after them is a member, a backslash escapes the next
// byte, "x-y" is a range unless the '-' comes first, last or right after a range or a class (a
// reversed range holds nothing), and "[:name:]" is a POSIX class. False when git would give up on
// the whole pattern: no closing ']', a dangling backslash or a class name it does not know.
bool parse_class(std::string_view glob, size_t& i, GlobToken& token) {
  token.kind = Kind::Class;
  std::bitset<256> set;
  bool negated = i < glob.size() && (glob[i] == '!' || glob[i] == '^');
  if (negated)
    ++i;
  int previous = -1;  // the last single member, which a '-' may extend into a range
  do {
    // The loop condition lets an index past the end come round again, so an unclosed "[ab" fails
    // here.
    if (i >= glob.size())
      return false;
    auto c = static_cast<unsigned char>(glob[i]);
    if (c == '\\') {
      if (++i >= glob.size())
        return false;
      c = static_cast<unsigned char>(glob[i]);
      set.set(c);
      previous = c;
    } else if (c == '-' && previous >= 0 && i + 1 < glob.size() && glob[i + 1] != ']') {
      auto high = static_cast<unsigned char>(glob[++i]);
      if (high == '\\') {
        if (++i >= glob.size())
          return false;
        high = static_cast<unsigned char>(glob[i]);
      }
      // The low end was already set as a single member, so "[c-a]" still holds 'c' and gains
      // nothing more. The counter is wider than a byte, which lets the loop end when high is 0xFF.
      for (unsigned member = static_cast<unsigned>(previous); member <= high; ++member)
        set.set(member);
      // A finished range cannot be extended: in "[a-c-e]" the second '-' is a plain member, giving
      // a, b, c, '-' and e.
      previous = -1;
    } else if (c == '[' && i + 1 < glob.size() && glob[i + 1] == ':') {
      size_t close = glob.find(']', i + 2);
      if (close == std::string_view::npos)
        return false;
      std::string_view name = glob.substr(i + 2, close - i - 2);
      if (name.empty() || name.back() != ':') {
        // No ":]": an ordinary '[', and the parse goes on at the ':'.
        set.set('[');
        previous = '[';
      } else {
        // For "[:alpha:]" the text up to the ']' is "alpha:", so the colon goes before the lookup.
        name.remove_suffix(1);
        if (!add_posix_class(name, set))
          return false;
        previous = -1;
        // Leaves i on the ']' of ":]"; the increment below steps past it, so it does not close the
        // outer class.
        i = close;
      }
    } else {
      set.set(c);
      previous = c;
    }
    ++i;
  } while (i >= glob.size() || glob[i] != ']');
  ++i;
  if (negated)
    set.flip();
  // Cleared after the flip: neither "[/]" nor "[^a]" may match a '/', and classify relies on that
  // when it looks for slashes among literals only.
  set.reset('/');
  token.set = set;
  return true;
}

// True for a '/' written plainly or after a backslash; parse_double_star skips one or two bytes
// accordingly.
bool is_slash_at(std::string_view glob, size_t i) {
  return i < glob.size() &&
         (glob[i] == '/' || (glob[i] == '\\' && i + 1 < glob.size() && glob[i + 1] == '/'));
}

// A run of two or more stars, from `run_start` to `i`, as git's wildmatch reads it: recursive
// only as a whole component ("**/x", "x/**", "x/**/y"); anywhere else an ordinary star.
void parse_double_star(std::string_view glob, size_t run_start, size_t& i,
                       std::vector<GlobToken>& tokens) {
  bool at_end = i >= glob.size();
  bool slash_after = is_slash_at(glob, i);
  bool starts_component = run_start == 0 || glob[run_start - 1] == '/';
  if (!starts_component || (!at_end && !slash_after)) {
    tokens.push_back(of_kind(Kind::Star));
    return;
  }
  // The slash after the stars becomes part of the recursive token, so no literal '/' is pushed for
  // it.
  if (slash_after)
    i += glob[i] == '/' ? 1 : 2;
  if (tokens.empty()) {
    tokens.push_back(of_kind(Kind::RecursivePrefix));
    return;
  }
  GlobToken last = tokens.back();
  tokens.pop_back();
  if (last.kind == Kind::RecursivePrefix || last.kind == Kind::RecursiveSuffix)
    tokens.push_back(last);
  else
    tokens.push_back(of_kind(at_end ? Kind::RecursiveSuffix : Kind::RecursiveMiddle));
}

bool all_literal(const std::vector<GlobToken>& tokens, size_t from, bool allow_slash) {
  if (from >= tokens.size())
    return false;
  for (size_t i = from; i < tokens.size(); ++i) {
    if (tokens[i].kind != Kind::Literal || (!allow_slash && tokens[i].byte == '/'))
      return false;
  }
  return true;
}

std::string literal_text(const std::vector<GlobToken>& tokens, size_t from) {
  std::string text;
  for (size_t i = from; i < tokens.size(); ++i)
    text += tokens[i].byte;
  return text;
}

bool is_recursive(const GlobToken& token) {
  return token.kind == Kind::RecursivePrefix || token.kind == Kind::RecursiveMiddle ||
         token.kind == Kind::RecursiveSuffix;
}

bool has_slash_or_recursion(const std::vector<GlobToken>& tokens, size_t from) {
  for (size_t i = from; i < tokens.size(); ++i) {
    if (is_recursive(tokens[i]) || (tokens[i].kind == Kind::Literal && tokens[i].byte == '/'))
      return true;
  }
  return false;
}

std::string leading_literals(const std::vector<GlobToken>& tokens) {
  std::string text;
  for (const GlobToken& token : tokens) {
    if (token.kind != Kind::Literal)
      break;
    text += token.byte;
  }
  return text;
}

void classify(GitignorePattern& pattern) {
  auto& tokens = pattern.tokens;
  using Shape = GitignorePattern::Shape;
  bool any_depth = !tokens.empty() && tokens[0].kind == Kind::RecursivePrefix;
  // With no slash or recursion after the prefix, the rest can only match within the last
  // component, so the base name is enough.
  if (any_depth && tokens.size() > 1 && !has_slash_or_recursion(tokens, 1)) {
    if (all_literal(tokens, 1, false)) {
      pattern.shape = Shape::BaseName;
      pattern.text = literal_text(tokens, 1);
    } else if (tokens[1].kind == Kind::Star && all_literal(tokens, 2, false)) {
      pattern.shape = Shape::BaseNameSuffix;
      pattern.text = literal_text(tokens, 2);
    } else {
      pattern.shape = Shape::BaseNameGlob;
      // The prefix must go: wildcard_matches has no recursive kinds and now sees only the base
      // name.
      tokens.erase(tokens.begin());
      pattern.text = leading_literals(tokens);
    }
    return;
  }
  if (all_literal(tokens, 0, true)) {
    pattern.shape = Shape::WholePath;
    pattern.text = literal_text(tokens, 0);
    return;
  }
  bool recursive = false;
  for (const GlobToken& token : tokens)
    recursive = recursive || is_recursive(token);
  pattern.shape = recursive ? Shape::General : Shape::PathGlob;
  pattern.text = leading_literals(tokens);
}

bool single_matches(const GlobToken& token, char c) {
  switch (token.kind) {
    case Kind::Literal:
      return token.byte == c;
    case Kind::AnyByte:
      return c != '/';
    case Kind::Class:
      return token.set.test(static_cast<unsigned char>(c));
    // Star is handled by wildcard_matches itself, and classify sends it no pattern with a
    // recursive token.
    default:
      return false;
  }
}

std::string_view base_name_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Git's trimming: trailing spaces go unless escaped; tabs and other white space stay. A line
// ending in a lone backslash keeps its spaces (the backslash then matches nothing).
std::string_view without_trailing_spaces(std::string_view line) {
  // Start of the current run of unescaped spaces, or npos, with which the final substr keeps the
  // whole line. "foo  " gives 3 and leaves "foo".
  size_t first_trailing_space = std::string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (first_trailing_space == std::string_view::npos)
        first_trailing_space = i;
      continue;
    }
    // Skips the escaped byte too, so a space after a backslash ends the run instead of joining it.
    if (line[i] == '\\' && ++i >= line.size())
      return line;
    first_trailing_space = std::string_view::npos;
  }
  return line.substr(0, first_trailing_space);
}

}  // namespace

// Tokens are appended from left to right, and parse_double_star may replace the last one. On
// false, tokens holds only what was compiled before the failure and must not be matched.
bool compile_glob(std::string_view glob, std::vector<GlobToken>& tokens) {
  tokens.clear();
  size_t i = 0;
  while (i < glob.size()) {
    // i is already past c here, which is where parse_class expects to start.
    char c = glob[i++];
    switch (c) {
      case '?':
        tokens.push_back(of_kind(Kind::AnyByte));
        break;
      case '*': {
        size_t run_start = i - 1;
        while (i < glob.size() && glob[i] == '*')
          ++i;
        if (i - run_start > 1)
          parse_double_star(glob, run_start, i, tokens);
        else
          tokens.push_back(of_kind(Kind::Star));
        break;
      }
      case '[': {
        GlobToken token;
        if (!parse_class(glob, i, token))
          return false;
        tokens.push_back(token);
        break;
      }
      case '\\':
        if (i >= glob.size())
          return false;
        tokens.push_back(literal(glob[i++]));
        break;
      default:
        tokens.push_back(literal(c));
    }
  }
  return true;
}

// Keeps the set of all positions the tokens so far can reach instead of backtracking, so the time
// grows with tokens times path length. cur[p] is nonzero when those tokens can match exactly the
// first p bytes; the path matches if n is reachable at the end.
bool glob_matches(const std::vector<GlobToken>& tokens, std::string_view path) {
  if (tokens.size() == 1 && tokens[0].kind == Kind::RecursivePrefix)
    return true;
  const size_t n = path.size();
  // Reachable positions after each token; reused per thread to spare allocations.
  thread_local std::vector<uint8_t> cur, next;
  cur.assign(n + 1, 0);
  next.assign(n + 1, 0);
  cur[0] = 1;
  for (const GlobToken& token : tokens) {
    // After a swap, next holds the positions of an older token, and several cases below never
    // write next[0].
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    switch (token.kind) {
      case Kind::Literal:
        for (size_t p = 0; p < n; ++p)
          next[p + 1] = cur[p] && path[p] == token.byte;
        break;
      case Kind::AnyByte:
        for (size_t p = 0; p < n; ++p)
          next[p + 1] = cur[p] && path[p] != '/';
        break;
      case Kind::Class:
        for (size_t p = 0; p < n; ++p)
          next[p + 1] = cur[p] && token.set.test(static_cast<unsigned char>(path[p]));
        break;
      case Kind::Star:
        next[0] = cur[0];
        // A position is reached by the star matching nothing, or by adding one byte other than '/'
        // to a shorter match.
        for (size_t p = 1; p <= n; ++p)
          next[p] = cur[p] || (next[p - 1] && path[p - 1] != '/');
        break;
      case Kind::RecursivePrefix: {
        bool seen = false;  // some earlier reachable start
        for (size_t q = 0; q <= n; ++q) {
          // At q 0, seen is still false, which keeps path[q - 1] from being read. For "src/a/b"
          // the reachable starts are 0, 4 and 6.
          bool reach = cur[q] || (seen && path[q - 1] == '/');
          if (q > 0 && cur[q - 1] && path[q - 1] == '/')
            reach = true;
          next[q] = reach;
          seen = seen || cur[q];
        }
        break;
      }
      case Kind::RecursiveMiddle: {
        bool open = false;  // a reachable '/' has been passed
        for (size_t q = 1; q <= n; ++q) {
          if (cur[q - 1] && path[q - 1] == '/')
            open = true;
          next[q] = open && path[q - 1] == '/';
        }
        break;
      }
      case Kind::RecursiveSuffix: {
        bool open = false;
        for (size_t q = 1; q <= n; ++q) {
          if (cur[q - 1] && path[q - 1] == '/')
            open = true;
          next[q] = open;
        }
        break;
      }
    }
    // With no position left, no later token can match.
    for (size_t p = 0; p <= n && !any; ++p)
      any = next[p];
    if (!any)
      return false;
    std::swap(cur, next);
  }
  return cur[n];
}

// Matches the whole text and returns only to the latest star when a byte does not fit. For "*b" on
// "abb" the star first takes "a", then "ab" once the first 'b' leaves text over, and the last 'b'
// completes the match. The tokens must hold no recursive kind.
bool wildcard_matches(const GlobToken* tokens, size_t count, std::string_view text) {
  size_t t = 0, p = 0;
  size_t star = count;  // the latest star, or none
  size_t star_text = 0;
  while (t < text.size()) {
    if (p < count && tokens[p].kind == Kind::Star) {
      star = p++;
      star_text = t;
      continue;
    }
    if (p < count && single_matches(tokens[p], text[t])) {
      ++p;
      ++t;
      continue;
    }
    // Gives the star one more byte and retries the tokens after it; a star may not take a '/'.
    if (star < count && text[star_text] != '/') {
      p = star + 1;
      t = ++star_text;
      continue;
    }
    return false;
  }
  // Stars left over match the empty rest.
  while (p < count && tokens[p].kind == Kind::Star)
    ++p;
  return p == count;
}

bool GitignorePattern::matches(std::string_view path, std::string_view base_name) const {
  switch (shape) {
    case Shape::BaseName:
      return base_name == text;
    case Shape::BaseNameSuffix:
      return base_name.ends_with(text);
    case Shape::BaseNameGlob:
      // The literal start is a cheap check that rejects most names before the token match.
      return base_name.starts_with(text) &&
             wildcard_matches(tokens.data(), tokens.size(), base_name);
    case Shape::WholePath:
      return path == text;
    case Shape::PathGlob:
      return path.starts_with(text) && wildcard_matches(tokens.data(), tokens.size(), path);
    case Shape::General:
      return glob_matches(tokens, path);
  }
  return false;
}

Gitignore Gitignore::from_text(std::string_view text) {
  Gitignore gitignore;
  if (text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Git drops the carriage return of a CRLF line end, and of the last line too.
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    gitignore.add_line(line);
    // Needed before the step below: npos + 1 wraps to 0, which would remove nothing and repeat the
    // last line forever.
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return gitignore;
}

void Gitignore::add_line(std::string_view line) {
  if (line.starts_with('#'))
    return;
  // Git reads a line as a C string: it ends at a NUL byte.
  line = line.substr(0, line.find('\0'));
  line = without_trailing_spaces(line);
  if (line.empty())
    return;
  GitignorePattern pattern;
  pattern.original = std::string(line);
  bool anchored = false;
  // The backslash only keeps '!' or '#' from its special meaning, so it is dropped and the byte
  // stays as a literal; such a line is neither negated nor anchored here.
  if (line.starts_with("\\!") || line.starts_with("\\#")) {
    line.remove_prefix(1);
  } else {
    if (line.starts_with('!')) {
      pattern.whitelist = true;
      line.remove_prefix(1);
    }
    // Comes after the '!' so that "!/build" is both negated and anchored.
    if (line.starts_with('/')) {
      line.remove_prefix(1);
      anchored = true;
    }
  }
  // One trailing '/', even after a backslash: "foo\\/" leaves "foo\\", which matches nothing.
  if (line.ends_with('/')) {
    pattern.only_dir = true;
    line.remove_suffix(1);
  }
  // Nothing left ("!", "/"): git keeps an empty pattern, which matches nothing.
  if (line.empty())
    return;
  std::string glob(line);
  // A pattern without an inner '/' matches at any depth.
  if (!anchored && glob.find('/') == std::string::npos && !glob.starts_with("**/") && glob != "**")
    glob = "**/" + glob;
  // "x/**" matches what is inside x, not x itself.
  if (glob.ends_with("/**"))
    glob += "/*";
  // A glob that does not compile is dropped before it takes an index, so indices keep matching
  // places in patterns_.
  if (!compile_glob(glob, pattern.tokens))
    return;
  classify(pattern);

  int index = static_cast<int>(patterns_.size());
  auto remember = [&](Index& map, const std::string& key) {
    // A later pattern with the same key simply overwrites. After "build" at 0 and "build/" at 1,
    // any is 1 and files is 0, so a folder is decided by the second and a file by the first.
    BestIndex& best = map[key];
    best.any = index;
    if (!pattern.only_dir)
      best.files = index;
  };
  using Shape = GitignorePattern::Shape;
  if (pattern.shape == Shape::BaseName) {
    remember(base_names_, pattern.text);
  } else if (pattern.shape == Shape::WholePath) {
    remember(whole_paths_, pattern.text);
  } else if (pattern.shape == Shape::BaseNameSuffix &&
             pattern.text.find('.') != std::string::npos) {
    // Keyed by what follows the last dot: "*.tar.gz" is stored under "gz". A name ending in
    // ".tar.gz" has the same last extension, so best_match finds the list, and matches() then
    // checks the full suffix.
    suffixes_[pattern.text.substr(pattern.text.rfind('.') + 1)].push_back(index);
  } else {
    scanned_.push_back(index);
  }
  // Must stay last: the code above still reads pattern, and index was taken as the size before
  // this push.
  patterns_.push_back(std::move(pattern));
}

// Returns the highest index that matches, or -1. The hash lookups go first because a high result
// lets the scans stop early.
int Gitignore::best_match(std::string_view path, std::string_view base_name, bool is_dir) const {
  int best = -1;
  auto look_up = [&](const Index& map, std::string_view key) {
    if (map.empty())
      return;
    auto it = map.find(key);
    if (it != map.end())
      best = std::max(best, is_dir ? it->second.any : it->second.files);
  };
  look_up(base_names_, base_name);
  look_up(whole_paths_, path);
  auto scan = [&](const std::vector<int>& indices) {
    // Newest first, so the first match is the best of this list, and once an index is not above
    // best the remaining ones cannot be either.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
      int index = *it;
      if (index <= best)
        return;
      const GitignorePattern& pattern = patterns_[index];
      if (pattern.only_dir && !is_dir)
        continue;
      if (pattern.matches(path, base_name)) {
        best = index;
        return;
      }
    }
  };
  if (!suffixes_.empty()) {
    size_t dot = base_name.rfind('.');
    if (dot != std::string_view::npos) {
      auto it = suffixes_.find(base_name.substr(dot + 1));
      if (it != suffixes_.end())
        scan(it->second);
    }
  }
  scan(scanned_);
  return best;
}

// path is compared without a leading '/', since add_line strips it from patterns, and a trailing
// '/' would leave an empty base name. With "*.log" then "!keep.log", "keep.log" is decided by
// index 1 and gives Whitelist, while "a.log" gives Ignore.
IgnoreMatch Gitignore::matched(std::string_view path, bool is_dir) const {
  if (patterns_.empty())
    return IgnoreMatch::None;
  int best = best_match(path, base_name_of(path), is_dir);
  if (best < 0)
    return IgnoreMatch::None;
  return patterns_[best].whitelist ? IgnoreMatch::Whitelist : IgnoreMatch::Ignore;
}

}  // namespace condensa::walker
