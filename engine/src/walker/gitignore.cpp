#include "walker/gitignore.hpp"

#include <algorithm>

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

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Parses "[...]" starting after the '['; `i` ends after the ']'. A backslash is an ordinary
// member inside a class, as in ripgrep.
bool parse_class(std::string_view glob, size_t& i, GlobToken& token) {
  token.kind = Kind::Class;
  bool negated = false;
  if (i < glob.size() && (glob[i] == '!' || glob[i] == '^')) {
    negated = true;
    ++i;
  }
  std::vector<std::pair<unsigned char, unsigned char>> ranges;
  bool first = true;
  bool in_range = false;
  while (true) {
    if (i >= glob.size())
      return false;
    unsigned char c = static_cast<unsigned char>(glob[i++]);
    if (c == ']' && !first)
      break;
    if (c == '-' && !first) {
      if (in_range) {
        if (ranges.back().first > '-')
          return false;
        ranges.back().second = '-';
        in_range = false;
      } else {
        in_range = true;
      }
    } else if (in_range) {
      if (c < ranges.back().first)
        return false;
      ranges.back().second = c;
      in_range = false;
    } else {
      ranges.emplace_back(c, c);
    }
    first = false;
  }
  if (in_range)
    ranges.emplace_back('-', '-');
  std::bitset<256> set;
  for (auto [low, high] : ranges) {
    for (unsigned c = low; c <= high; ++c)
      set.set(c);
  }
  if (negated)
    set.flip();
  set.reset('/');
  token.set = set;
  return true;
}

// `**` handling follows ripgrep's glob syntax: it is recursive only as a whole component
// ("**/x", "x/**", "x/**/y"); anywhere else it is an ordinary star.
void parse_double_star(std::string_view glob, size_t& i, std::vector<GlobToken>& tokens) {
  // `i` is just past the second '*'.
  char prev = i >= 3 ? glob[i - 3] : '\0';
  bool at_end = i >= glob.size();
  if (tokens.empty()) {
    if (!at_end && glob[i] != '/') {
      tokens.push_back(of_kind(Kind::Star));
      return;
    }
    tokens.push_back(of_kind(Kind::RecursivePrefix));
    if (!at_end)
      ++i;
    return;
  }
  if (prev != '/') {
    tokens.push_back(of_kind(Kind::Star));
    return;
  }
  bool is_suffix;
  if (at_end) {
    is_suffix = true;
  } else if (glob[i] == '/') {
    ++i;
    is_suffix = false;
  } else {
    tokens.push_back(of_kind(Kind::Star));
    return;
  }
  GlobToken last = tokens.back();
  tokens.pop_back();
  if (last.kind == Kind::RecursivePrefix || last.kind == Kind::RecursiveSuffix)
    tokens.push_back(last);
  else
    tokens.push_back(of_kind(is_suffix ? Kind::RecursiveSuffix : Kind::RecursiveMiddle));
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
  if (any_depth && tokens.size() > 1 && !has_slash_or_recursion(tokens, 1)) {
    if (all_literal(tokens, 1, false)) {
      pattern.shape = Shape::BaseName;
      pattern.text = literal_text(tokens, 1);
    } else if (tokens[1].kind == Kind::Star && all_literal(tokens, 2, false)) {
      pattern.shape = Shape::BaseNameSuffix;
      pattern.text = literal_text(tokens, 2);
    } else {
      pattern.shape = Shape::BaseNameGlob;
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
    default:
      return false;
  }
}

std::string_view base_name_of(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool compile_glob(std::string_view glob, std::vector<GlobToken>& tokens) {
  tokens.clear();
  size_t i = 0;
  while (i < glob.size()) {
    char c = glob[i++];
    switch (c) {
      case '?':
        tokens.push_back(of_kind(Kind::AnyByte));
        break;
      case '*':
        if (i < glob.size() && glob[i] == '*') {
          ++i;
          parse_double_star(glob, i, tokens);
        } else {
          tokens.push_back(of_kind(Kind::Star));
        }
        break;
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
        for (size_t p = 1; p <= n; ++p)
          next[p] = cur[p] || (next[p - 1] && path[p - 1] != '/');
        break;
      case Kind::RecursivePrefix: {
        bool seen = false;  // some earlier reachable start
        for (size_t q = 0; q <= n; ++q) {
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
    for (size_t p = 0; p <= n && !any; ++p)
      any = next[p];
    if (!any)
      return false;
    std::swap(cur, next);
  }
  return cur[n];
}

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
    if (star < count && text[star_text] != '/') {
      p = star + 1;
      t = ++star_text;
      continue;
    }
    return false;
  }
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
    gitignore.add_line(line);
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return gitignore;
}

void Gitignore::add_line(std::string_view line) {
  if (line.starts_with('#'))
    return;
  // Trailing white space goes unless its last character is escaped.
  if (!line.ends_with("\\ ")) {
    while (!line.empty() && is_space(line.back()))
      line.remove_suffix(1);
  }
  if (line.empty())
    return;
  GitignorePattern pattern;
  pattern.original = std::string(line);
  bool anchored = false;
  if (line.starts_with("\\!") || line.starts_with("\\#")) {
    line.remove_prefix(1);
  } else {
    if (line.starts_with('!')) {
      pattern.whitelist = true;
      line.remove_prefix(1);
    }
    if (line.starts_with('/')) {
      line.remove_prefix(1);
      anchored = true;
    }
  }
  if (line.ends_with('/')) {
    pattern.only_dir = true;
    line.remove_suffix(1);
    if (line.ends_with('\\'))
      line.remove_suffix(1);
  }
  std::string glob(line);
  // A pattern without an inner '/' matches at any depth.
  if (!anchored && glob.find('/') == std::string::npos && !glob.starts_with("**/") && glob != "**")
    glob = "**/" + glob;
  // "x/**" matches what is inside x, not x itself.
  if (glob.ends_with("/**"))
    glob += "/*";
  if (!compile_glob(glob, pattern.tokens))
    return;
  classify(pattern);

  int index = static_cast<int>(patterns_.size());
  auto remember = [&](Index& map, const std::string& key) {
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
    suffixes_[pattern.text.substr(pattern.text.rfind('.') + 1)].push_back(index);
  } else {
    scanned_.push_back(index);
  }
  patterns_.push_back(std::move(pattern));
}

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

IgnoreMatch Gitignore::matched(std::string_view path, bool is_dir) const {
  if (patterns_.empty())
    return IgnoreMatch::None;
  int best = best_match(path, base_name_of(path), is_dir);
  if (best < 0)
    return IgnoreMatch::None;
  return patterns_[best].whitelist ? IgnoreMatch::Whitelist : IgnoreMatch::Ignore;
}

}  // namespace condensa::walker
