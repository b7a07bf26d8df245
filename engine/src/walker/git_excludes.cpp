#include "walker/git_excludes.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "text/path_text.hpp"
#include "walker/read_file.hpp"

namespace condensa::walker {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Reads a value from `i` to the end of its (possibly continued) line: quotes group, a backslash
// escapes, '#' or ';' outside quotes starts a comment, unquoted trailing blanks go.
std::string read_value(std::string_view text, size_t& i) {
  std::string value;
  size_t keep = 0;  // length of `value` that must survive trimming
  bool quoted = false;
  while (i < text.size() && is_blank(text[i]))
    ++i;
  while (i < text.size()) {
    char c = text[i++];
    if (c == '\n')
      break;
    if (c == '\\' && i < text.size()) {
      char next = text[i++];
      if (next == '\n')
        continue;
      value += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'b' ? '\b' : next;
      keep = value.size();
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      keep = value.size();
      continue;
    }
    if (!quoted && (c == '#' || c == ';')) {
      while (i < text.size() && text[i] != '\n')
        ++i;
      break;
    }
    value += c;
    if (quoted || !is_blank(c))
      keep = value.size();
  }
  value.resize(keep);
  return value;
}

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

std::optional<std::string> excludes_from(const std::string& config_path, std::string_view home) {
  std::string text;
  if (config_path.empty() || !read_whole_file(AT_FDCWD, config_path.c_str(), text))
    return std::nullopt;
  return parse_excludes_file(text, home);
}

}  // namespace

std::optional<std::string> parse_excludes_file(std::string_view text, std::string_view home) {
  std::optional<std::string> found;
  bool in_core = false;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (is_blank(text[i]) || text[i] == '\n'))
      ++i;
    if (i >= text.size())
      break;
    if (text[i] == '#' || text[i] == ';') {
      while (i < text.size() && text[i] != '\n')
        ++i;
      continue;
    }
    if (text[i] == '[') {
      size_t close = text.find(']', i);
      if (close == std::string_view::npos)
        break;
      std::string_view header = text.substr(i + 1, close - i - 1);
      // "[core]" only: a subsection ("[core "x"]" or "[core.x]") is another section.
      in_core = equals_ignoring_ascii_case(header, "core");
      i = close + 1;
      continue;
    }
    size_t key_start = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '-'))
      ++i;
    std::string_view key = text.substr(key_start, i - key_start);
    while (i < text.size() && is_blank(text[i]))
      ++i;
    if (key.empty() || i >= text.size() || text[i] != '=') {
      while (i < text.size() && text[i] != '\n')
        ++i;
      continue;
    }
    ++i;
    std::string value = read_value(text, i);
    if (in_core && equals_ignoring_ascii_case(key, "excludesfile"))
      found = std::move(value);
  }
  if (found && (*found == "~" || found->starts_with("~/")) && !home.empty())
    *found = std::string(home) + found->substr(1);
  if (found && found->empty())
    return std::nullopt;
  return found;
}

std::string global_excludes_path() {
  std::string home = home_folder();
  std::string xdg;
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && *value != '\0')
    xdg = value;
  else if (!home.empty())
    xdg = home + "/.config";
  if (!home.empty()) {
    if (auto path = excludes_from(home + "/.gitconfig", home))
      return *path;
  }
  if (!xdg.empty()) {
    if (auto path = excludes_from(xdg + "/git/config", home))
      return *path;
    return xdg + "/git/ignore";
  }
  return {};
}

}  // namespace condensa::walker
