/*
 * Turns paths into text for display and decides whether a relative path stays under a root. The
 * text rule in relative_path_is_safe never touches the disk and guards join_relative_path, while
 * is_within resolves symbolic links on disk. WithinRootCheck builds on is_within and remembers one
 * answer per folder, so it suits a tree that doesn't change while the object lives.
 */
#include "support/paths.hpp"

#include <algorithm>
#include <system_error>

#include "support/utf8.hpp"

namespace zarovadav2::support {
namespace {

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool has_drive_prefix(std::string_view text) {
  return text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':';
}

}  // namespace

std::optional<std::string_view> last_named_component(std::string_view path_text) {
  while (path_text.size() > 1 && path_text.back() == '/')
    path_text.remove_suffix(1);
  std::size_t slash = path_text.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path_text : path_text.substr(slash + 1);
  // Dropping "." can expose another slash or ".", so the rest is read afresh: "a/b/." becomes
  // "a/b" and gives "b".
  if (name == "." && slash != std::string_view::npos)
    return last_named_component(path_text.substr(0, slash));
  if (name.empty() || name == "." || name == "..")
    return std::nullopt;
  return name;
}

std::string path_display_name(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (std::optional<std::string_view> name = last_named_component(text)) {
    if (is_valid_utf8(*name))
      return std::string(*name);
  } else if (is_valid_utf8(text)) {
    return text;
  }
  return std::string(kInvalidPathName);
}

std::string path_to_text_lossy(const std::filesystem::path& path) {
  return to_utf8_lossy(path.native());
}

std::string backslashes_to_slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool relative_path_is_safe(std::string_view text, Backslash backslash) {
  if (text.find('\0') != std::string_view::npos || has_drive_prefix(text))
    return false;
  auto is_separator = [backslash](char c) {
    return c == '/' || (c == '\\' && backslash == Backslash::Separator);
  };
  // Joining an absolute path with `/` would discard the root and keep only the right side.
  if (!text.empty() && is_separator(text.front()))
    return false;
  std::size_t start = 0;
  // Whole components are compared, so "a/.." fails at its second component and "diff..side"
  // passes. Under Literal, "a\..\b" is one component and passes too.
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !is_separator(text[end]))
      ++end;
    if (text.substr(start, end - start) == "..")
      return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::filesystem::path> join_relative_path(const std::filesystem::path& root,
                                                        std::string_view text,
                                                        Backslash backslash) {
  if (!relative_path_is_safe(text, backslash))
    return std::nullopt;
  if (backslash == Backslash::Separator)
    return root / std::filesystem::path(backslashes_to_slashes(text));
  return root / std::filesystem::path(std::string(text));
}

bool is_within(const std::filesystem::path& root, const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path resolved_root = std::filesystem::weakly_canonical(root, error);
  if (error)
    return false;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error)
    return false;
  auto root_part = resolved_root.begin();
  auto part = resolved.begin();
  // Going component by component keeps "/a/bc" out of "/a/b", which a plain text prefix would let
  // in.
  for (; root_part != resolved_root.end(); ++root_part, ++part) {
    // A trailing separator shows as one empty last component; it asks for nothing more.
    if (root_part->empty() && std::next(root_part) == resolved_root.end())
      return true;
    if (part == resolved.end() || *part != *root_part)
      return false;
  }
  return true;
}

bool WithinRootCheck::contains(std::string_view relative, bool last_is_link) {
  const std::filesystem::path full = root_ / std::filesystem::path(std::string(relative));
  // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole text is the name.
  const std::string_view name = relative.substr(relative.rfind('/') + 1);
  // A link may lead anywhere, and these names are not plain entries of their folder, so the full
  // path is resolved and nothing is cached.
  if (last_is_link || name.empty() || name == "." || name == "..")
    return is_within(root_, full);
  const size_t slash = relative.rfind('/');
  std::string folder(slash == std::string_view::npos ? std::string_view()
                                                     : relative.substr(0, slash));
  // "a/b/x" and "a/b/y" share the entry "a/b"; a false from a failed resolution is kept as well.
  auto found = folders_.find(folder);
  if (found == folders_.end()) {
    const bool inside =
        is_within(root_, folder.empty() ? root_ : root_ / std::filesystem::path(folder));
    found = folders_.emplace(std::move(folder), inside).first;
  }
  return found->second;
}

}  // namespace zarovadav2::support
