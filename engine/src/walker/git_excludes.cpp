#include "walker/git_excludes.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "walker/canonical_path.hpp"
#include "walker/gitignore.hpp"
#include "walker/read_file.hpp"

namespace condensa::walker {
namespace {

// Git stops with an error beyond this depth; the walk reads no deeper.
constexpr int kMaxIncludeDepth = 10;

bool is_git_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_key_char(int c) {
  return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '-';
}

char ascii_lower(int c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

std::string ascii_lower(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  for (char c : text)
    lower += ascii_lower(static_cast<unsigned char>(c));
  return lower;
}

// One setting: its full name ("section.subsection.key", section and key lower-cased) and its
// value, null for a key without '='.
using ConfigEntry = std::function<void(std::string_view name, const std::string* value)>;

// Reads config text as git's own parser does (sections, quoted subsections, comments, quoting and
// escapes in values, line continuations, CRLF). It stops at the first line git would refuse;
// git then gives up on the whole command, the walk keeps what came before.
class ConfigParser {
 public:
  ConfigParser(std::string_view text, const ConfigEntry& on_entry)
      : text_(text), on_entry_(on_entry) {
    if (text_.starts_with("\xEF\xBB\xBF"))
      text_.remove_prefix(3);
  }

  void parse() {
    std::string name;
    size_t section_length = 0;
    bool comment = false;
    while (true) {
      int c = next();
      if (c == '\n') {
        if (eof_)
          return;
        comment = false;
        continue;
      }
      if (comment || is_git_space(c))
        continue;
      if (c == '#' || c == ';') {
        comment = true;
        continue;
      }
      if (c == '[') {
        name.clear();
        if (!read_section(name) || name.empty())
          return;
        name += '.';
        section_length = name.size();
        continue;
      }
      if (!is_ascii_alpha(c))
        return;
      name.resize(section_length);
      name += ascii_lower(c);
      if (!read_entry(name))
        return;
    }
  }

 private:
  // The next character, "\r\n" as '\n'; '\n' with `eof_` set at the end.
  int next() {
    if (at_ >= text_.size()) {
      eof_ = true;
      return '\n';
    }
    auto c = static_cast<unsigned char>(text_[at_++]);
    if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') {
      ++at_;
      return '\n';
    }
    return c;
  }

  bool read_section(std::string& name) {
    while (true) {
      int c = next();
      if (eof_)
        return false;
      if (c == ']')
        return true;
      if (is_git_space(c))
        return read_subsection(name, c);
      if (!is_key_char(c) && c != '.')
        return false;
      name += ascii_lower(c);
    }
  }

  // `[section "subsection"]`: the subsection keeps its case; a backslash escapes.
  bool read_subsection(std::string& name, int c) {
    do {
      if (c == '\n')
        return false;
      c = next();
    } while (is_git_space(c));
    if (c != '"')
      return false;
    name += '.';
    while (true) {
      c = next();
      if (c == '\n')
        return false;
      if (c == '"')
        break;
      if (c == '\\') {
        c = next();
        if (c == '\n')
          return false;
      }
      name += static_cast<char>(c);
    }
    return next() == ']';
  }

  bool read_entry(std::string& name) {
    int c;
    while (true) {
      c = next();
      if (eof_ || !is_key_char(c))
        break;
      name += ascii_lower(c);
    }
    while (c == ' ' || c == '\t')
      c = next();
    if (c == '\n') {
      on_entry_(name, nullptr);
      return true;
    }
    if (c != '=')
      return false;
    std::optional<std::string> value = read_value();
    if (!value)
      return false;
    on_entry_(name, &*value);
    return true;
  }

  // Outside quotes each white-space character inside the value becomes a space, and leading and
  // trailing ones go; '#' and ';' start a comment.
  std::optional<std::string> read_value() {
    std::string value;
    bool quoted = false, comment = false;
    size_t spaces = 0;
    while (true) {
      int c = next();
      if (c == '\n')
        return quoted ? std::nullopt : std::optional<std::string>(std::move(value));
      if (comment)
        continue;
      if (is_git_space(c) && !quoted) {
        if (!value.empty())
          ++spaces;
        continue;
      }
      if (!quoted && (c == ';' || c == '#')) {
        comment = true;
        continue;
      }
      value.append(spaces, ' ');
      spaces = 0;
      if (c == '\\') {
        c = next();
        switch (c) {
          case '\n':
            continue;
          case 't':
            c = '\t';
            break;
          case 'b':
            c = '\b';
            break;
          case 'n':
            c = '\n';
            break;
          case '\\':
          case '"':
            break;
          default:
            return std::nullopt;
        }
        value += static_cast<char>(c);
        continue;
      }
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      value += static_cast<char>(c);
    }
  }

  std::string_view text_;
  const ConfigEntry& on_entry_;
  size_t at_ = 0;
  bool eof_ = false;
};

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

std::string user_home(const std::string& user) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

std::string absolute_path(const std::string& path) {
  if (path.starts_with('/'))
    return path;
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE)
      return {};
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data()) + "/" + path;
}

// "~/x" and "~user/x" as git expands them; absent when there is no such home folder.
std::optional<std::string> expand_user(std::string_view path, const std::string& home) {
  if (!path.starts_with('~'))
    return std::string(path);
  size_t slash = path.find('/');
  std::string_view user = path.substr(1, slash == std::string_view::npos ? path.size() : slash - 1);
  std::string folder = user.empty() ? home : user_home(std::string(user));
  if (folder.empty())
    return std::nullopt;
  return folder + std::string(slash == std::string_view::npos ? "" : path.substr(slash));
}

std::string folder_of(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// `text` against a gitdir pattern whose first `prefix` bytes are compared as they stand.
bool gitdir_text_matches(const std::string& pattern, size_t prefix, const std::string& text,
                         bool fold_case) {
  if (text.empty() || text.size() < prefix)
    return false;
  std::string subject = fold_case ? ascii_lower(text) : text;
  std::string glob = fold_case ? ascii_lower(pattern) : pattern;
  if (subject.compare(0, prefix, glob, 0, prefix) != 0)
    return false;
  std::vector<GlobToken> tokens;
  return compile_glob(std::string_view(glob).substr(prefix), tokens) &&
         glob_matches(tokens, std::string_view(subject).substr(prefix));
}

class ConfigReader {
 public:
  ConfigReader(const GitRepositoryFolders& repository, std::string home)
      : repository_(repository), home_(std::move(home)) {}

  void read(const std::string& path, int depth) {
    std::string text;
    if (path.empty() || !read_whole_file(AT_FDCWD, path.c_str(), text))
      return;
    ConfigEntry on_entry = [&](std::string_view name, const std::string* value) {
      if (value != nullptr)
        apply(path, depth, name, *value);
    };
    ConfigParser(text, on_entry).parse();
  }

  // Set when some file sets `core.excludesFile`; empty when the last value was empty.
  std::optional<std::string> excludes_file;

 private:
  void apply(const std::string& file, int depth, std::string_view name, const std::string& value) {
    if (name == "core.excludesfile") {
      if (std::optional<std::string> path = expand_user(value, home_)) {
        if (!path->empty() && !path->starts_with('/'))
          *path = repository_.work_tree + "/" + *path;
        excludes_file = std::move(*path);
      }
      return;
    }
    if (name == "include.path") {
      include(file, depth, value);
      return;
    }
    // "includeif.<condition>.path": the condition is everything between the first and the last dot.
    constexpr std::string_view kIncludeIf = "includeif.";
    constexpr std::string_view kPath = ".path";
    if (name.size() > kIncludeIf.size() + kPath.size() && name.starts_with(kIncludeIf) &&
        name.ends_with(kPath)) {
      std::string_view condition =
          name.substr(kIncludeIf.size(), name.size() - kIncludeIf.size() - kPath.size());
      if (condition_holds(file, condition))
        include(file, depth, value);
    }
  }

  void include(const std::string& file, int depth, const std::string& value) {
    if (depth + 1 > kMaxIncludeDepth)
      return;
    std::optional<std::string> path = expand_user(value, home_);
    if (!path)
      return;
    if (!path->starts_with('/'))
      *path = folder_of(file) + *path;
    read(*path, depth + 1);
  }

  bool condition_holds(const std::string& file, std::string_view condition) {
    constexpr std::string_view kGitdir = "gitdir:";
    constexpr std::string_view kGitdirFolded = "gitdir/i:";
    if (condition.starts_with(kGitdir))
      return gitdir_matches(file, condition.substr(kGitdir.size()), false);
    if (condition.starts_with(kGitdirFolded))
      return gitdir_matches(file, condition.substr(kGitdirFolded.size()), true);
    return false;
  }

  // As git prepares the pattern: "~" expanded against the real home folder, "./" taken from the
  // including file's real folder, any other relative pattern matched at any depth ("**/" before
  // it), and a trailing '/' matching everything below ("**" after it). The real path of the git
  // folder is tried first, then its absolute path.
  bool gitdir_matches(const std::string& file, std::string_view condition, bool fold_case) {
    if (repository_.git_dir.empty())
      return false;
    std::string real_home = canonical_path(home_);
    std::string pattern = expand_user(condition, real_home.empty() ? home_ : real_home)
                              .value_or(std::string(condition));
    size_t prefix = 0;
    if (pattern.starts_with("./")) {
      std::string real_file = canonical_path(file);
      size_t slash = real_file.rfind('/');
      if (slash == std::string::npos)
        return false;
      pattern = real_file.substr(0, slash) + pattern.substr(1);
      prefix = slash + 1;
    } else if (!pattern.starts_with('/')) {
      pattern = "**/" + pattern;
    }
    if (pattern.ends_with('/'))
      pattern += "**";
    return gitdir_text_matches(pattern, prefix, canonical_path(repository_.git_dir), fold_case) ||
           gitdir_text_matches(pattern, prefix, absolute_path(repository_.git_dir), fold_case);
  }

  const GitRepositoryFolders& repository_;
  std::string home_;
};

}  // namespace

std::string git_excludes_file(const GitRepositoryFolders& repository) {
  std::string home = home_folder();
  std::string xdg;
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && *value != '\0')
    xdg = value;
  else if (!home.empty())
    xdg = home + "/.config";
  ConfigReader reader(repository, home);
  if (!xdg.empty())
    reader.read(xdg + "/git/config", 0);
  if (!home.empty())
    reader.read(home + "/.gitconfig", 0);
  if (!repository.common_dir.empty())
    reader.read(repository.common_dir + "/config", 0);
  if (reader.excludes_file)
    return *reader.excludes_file;
  return xdg.empty() ? std::string() : xdg + "/git/ignore";
}

}  // namespace condensa::walker
