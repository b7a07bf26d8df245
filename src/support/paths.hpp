#pragma once

// Paths as text and relative paths made safe: lossy and display forms, backslash handling, joining
// a stored relative path under a folder, and whether a path lies within a folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zarovadav2::support {

// The path as UTF-8 text for messages and display; bytes that are not UTF-8 become U+FFFD.
std::string path_to_text_lossy(const std::filesystem::path& path);

inline constexpr std::string_view kInvalidPathName = "[Invalid Path]";

// The last named component of a path text, as the platform reads it: trailing separators and
// "." components are skipped ("a/b/" and "a/b/." name "b"); absent for a root, an empty path or
// a path ending in "..".
std::optional<std::string_view> last_named_component(std::string_view path_text);

// The name a tree shows for a path: its last named component when that is valid UTF-8, else the
// whole path when that is ("/"), else "[Invalid Path]".
std::string path_display_name(const std::filesystem::path& path);

// How a `\` in a stored relative path is read. On Linux a file name may hold `\`, so it separates
// components only where the caller's rule says texts from other systems are accepted.
enum class Backslash { Literal, Separator };

// The text with every `\` turned into `/`.
std::string backslashes_to_slashes(std::string_view text);

// True when the relative path text cannot leave the folder it is joined to: it is not absolute,
// has no drive prefix ("C:", "c:\x"), no `..` component ("diff..side" is a plain name) and no NUL
// byte (which would cut the path short at the system call). The empty text is the folder itself.
bool relative_path_is_safe(std::string_view text, Backslash backslash = Backslash::Literal);

// `root` joined with the text (backslashes turned into slashes first under `Separator`), or
// nothing when the text is not safe by the rule above.
std::optional<std::filesystem::path> join_relative_path(const std::filesystem::path& root,
                                                        std::string_view text,
                                                        Backslash backslash = Backslash::Literal);

// True when `path`, with symbolic links and `.`/`..` resolved (a missing tail taken as written),
// is `root` or lies below it. Any error resolving either gives false.
bool is_within(const std::filesystem::path& root, const std::filesystem::path& path);

// `is_within(root, root / relative)` for many safe relative paths of one root, resolving each
// folder once: a path whose last component is not a symbolic link lies where its folder resolves,
// so thousands of files in a few hundred folders cost a few hundred resolutions.
class WithinRootCheck {
 public:
  explicit WithinRootCheck(std::filesystem::path root) : root_(std::move(root)) {}
  // `last_is_link`: the path's last component is a symbolic link (as lstat reports it).
  bool contains(std::string_view relative, bool last_is_link);

 private:
  std::filesystem::path root_;
  std::unordered_map<std::string, bool> folders_;
};

}  // namespace zarovadav2::support
