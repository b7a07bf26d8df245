/*
 * Paths are turned into keys so that comparing components becomes comparing strings. Text that
 * already is its own key is found by a quick scan and used without a copy; other text is rebuilt
 * component by component. Parent and relative keys are then cut out of a key as views, which the
 * public relative functions copy before their local storage ends. Keys are made from the text
 * alone, so links and `..` are not resolved.
 */
#include "tree/path_map.hpp"

#include <atomic>

#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace zarovadav2::tree {
namespace {

// Paths made by joining clean components (every scan's paths) already are their own key.
bool is_plain(std::string_view text) {
  // The size test lets "/" through, which is its own key.
  if (text.size() > 1 && text.back() == '/')
    return false;
  for (std::size_t slash = text.find('/');
       slash != std::string_view::npos && slash + 1 < text.size();
       slash = text.find('/', slash + 1)) {
    const char next = text[slash + 1];
    if (next == '/')
      return false;
    // Only a component that is exactly `.` is refused, so "/a/.b" and "/a/.." pass. The loop
    // starts at the first slash and never sees a leading `.`, which a key keeps: "./a" is plain.
    if (next == '.' && (slash + 2 == text.size() || text[slash + 2] == '/'))
      return false;
  }
  return true;
}

std::string clean_key(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  const bool absolute = !text.empty() && text.front() == '/';
  if (absolute)
    key.push_back('/');
  bool first = true;
  std::size_t start = 0;
  // "/a//./b/" gives the parts "", "a", "", ".", "b" and "", and so the key "/a/b".
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view part = text.substr(start, end - start);
    const bool keep_leading_dot = first && !absolute && part == ".";
    if (!part.empty() && (part != "." || keep_leading_dot)) {
      if (!key.empty() && key.back() != '/')
        key.push_back('/');
      key.append(part);
      first = false;
    } else if (!part.empty()) {
      first = false;
    }
    start = end + 1;
  }
  return key;
}

// The part of `path` below `root`, compared by keys; it views `path` or, when the path is not its
// own key, `storage`.
std::optional<std::string_view> relative_part(const std::filesystem::path& path,
                                              const std::filesystem::path& root,
                                              std::string& storage) {
  std::string root_storage;
  const std::string_view root_key = path_key_view(root.native(), root_storage);
  const std::string_view key = path_key_view(path.native(), storage);
  // An empty root has nothing below it, not even relative paths.
  if (root_key.empty())
    return std::nullopt;
  if (!key.starts_with(root_key))
    return std::nullopt;
  if (key.size() == root_key.size())
    return std::string_view();
  if (root_key.back() == '/')
    return key.substr(root_key.size());
  // The shared prefix must end where a component ends: "/a/bc" starts with "/a/b" but does not lie
  // under it.
  if (key[root_key.size()] != '/')
    return std::nullopt;
  return key.substr(root_key.size() + 1);
}

}  // namespace

std::uint64_t next_map_instance() {
  static std::atomic<std::uint64_t> instances{0};
  // Numbers start at 1, so a default `MapRevision`, with instance 0, matches no map. Relaxed order
  // is enough, as the numbers only have to differ.
  return instances.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::string path_key(std::string_view text) {
  if (is_plain(text))
    return std::string(text);
  return clean_key(text);
}

std::string_view path_key_view(std::string_view text, std::string& storage) {
  if (is_plain(text))
    return text;
  storage = clean_key(text);
  return storage;
}

std::optional<std::string_view> parent_key(std::string_view key) {
  if (key.empty() || key == "/")
    return std::nullopt;
  const std::size_t slash = key.rfind('/');
  if (slash == std::string_view::npos)
    return std::string_view();
  // The parent of "/a" is "/", so here the slash itself must stay; "/a/b" loses it and gives "/a".
  if (slash == 0)
    return key.substr(0, 1);
  return key.substr(0, slash);
}

std::optional<std::string> relative_key(const std::filesystem::path& path,
                                        const std::filesystem::path& root) {
  std::string storage;
  std::optional<std::string_view> relative = relative_part(path, root, storage);
  if (!relative)
    return std::nullopt;
  return std::string(*relative);
}

std::string root_relative_text(const std::filesystem::path& path,
                               const std::filesystem::path& root) {
  std::string storage;
  std::optional<std::string_view> relative = relative_part(path, root, storage);
  if (!relative)
    return support::path_to_text_lossy(path);
  return support::to_utf8_lossy(*relative);
}

}  // namespace zarovadav2::tree
