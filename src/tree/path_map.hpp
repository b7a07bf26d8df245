#pragma once

// Paths compared component by component: their comparison keys, parent and relative keys, the
// root-relative text of a path, and `PathMap`, a hash map keyed by paths that counts its changes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zarovadav2::tree {

// The comparison key of a path: its components joined by single `/`, with repeated separators,
// `.` components (except a leading one) and a trailing separator dropped. Two paths have the same
// key exactly when they name the same components; letter case and `..` count. Only `/`
// separates components here: a file name may hold `\`.
std::string path_key(std::string_view path_text);
inline std::string path_key(const std::filesystem::path& path) {
  return path_key(std::string_view(path.native()));
}
inline std::string path_key(const std::string& text) {
  return path_key(std::string_view(text));
}
inline std::string path_key(const char* text) {
  return path_key(std::string_view(text));
}

// The key of `path_text` without a copy when the text already is its own key, as every scanned
// path is; otherwise the key is made in `storage`. The view lives as long as both.
std::string_view path_key_view(std::string_view path_text, std::string& storage);

// The key of the parent of the path whose key is `key` (the key without its last component);
// absent for a root or an empty path.
std::optional<std::string_view> parent_key(std::string_view key);

// The part of `path` below `root`, compared component by component, as a comparison key ("" for
// the root itself); absent when `path` does not lie under `root`.
std::optional<std::string> relative_key(const std::filesystem::path& path,
                                        const std::filesystem::path& root);

// `path` relative to `root` as text (bytes that are not UTF-8 become U+FFFD), or the whole path
// as text when it does not lie under `root`. Only `/` separates components on this platform, so
// the text uses `/` throughout and a `\` inside a name stays part of that name.
std::string root_relative_text(const std::filesystem::path& path,
                               const std::filesystem::path& root);

struct PathKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
struct PathKeyEqual {
  using is_transparent = void;
  bool operator()(std::string_view left, std::string_view right) const { return left == right; }
};

// Names one state of one map's entries: two revisions compare equal only when they come from
// the same map with no change in between, so a cache built from a map can tell whether it still
// holds.
struct MapRevision {
  std::uint64_t instance = 0;
  std::uint64_t changes = 0;

  bool operator==(const MapRevision&) const = default;
};

// A number no map has had before; thread-safe.
std::uint64_t next_map_instance();

// A hash map keyed by paths compared component by component. Every operation that can change an
// entry, or hands out a pointer through which one can be changed, counts as a change of
// `revision()`.
template <typename T>
class PathMap {
 public:
  using Map = std::unordered_map<std::string, T, PathKeyHash, PathKeyEqual>;

  PathMap() = default;
  PathMap(const PathMap& other) : map_(other.map_) {}
  PathMap(PathMap&& other) noexcept : map_(std::move(other.map_)) { ++other.changes_; }
  PathMap& operator=(const PathMap& other) {
    map_ = other.map_;
    instance_ = next_map_instance();
    return *this;
  }
  PathMap& operator=(PathMap&& other) noexcept {
    map_ = std::move(other.map_);
    instance_ = next_map_instance();
    ++other.changes_;
    return *this;
  }
  ~PathMap() = default;

  MapRevision revision() const { return {instance_, changes_}; }

  // The same operations on keys already made by `path_key`.
  void insert_or_assign_key(std::string key, T value) {
    ++changes_;
    map_.insert_or_assign(std::move(key), std::move(value));
  }
  T* find_key(std::string_view key) {
    ++changes_;
    auto found = map_.find(key);
    return found == map_.end() ? nullptr : &found->second;
  }
  const T* find_key(std::string_view key) const {
    auto found = map_.find(key);
    return found == map_.end() ? nullptr : &found->second;
  }
  std::optional<T> extract_key(std::string_view key) {
    ++changes_;
    auto found = map_.find(key);
    if (found == map_.end())
      return std::nullopt;
    std::optional<T> value(std::move(found->second));
    map_.erase(found);
    return value;
  }

  // Stores `value` under `path`; an equal key keeps its place and takes the new value. The stored
  // value stays at its address until its entry is taken out.
  T& insert_or_assign(const std::filesystem::path& path, T value) {
    ++changes_;
    return map_.insert_or_assign(path_key(path), std::move(value)).first->second;
  }
  T& operator[](const std::filesystem::path& path) {
    ++changes_;
    return map_[path_key(path)];
  }

  const T* find(const std::filesystem::path& path) const {
    auto found = map_.find(path_key(path));
    return found == map_.end() ? nullptr : &found->second;
  }
  T* find(const std::filesystem::path& path) {
    ++changes_;
    auto found = map_.find(path_key(path));
    return found == map_.end() ? nullptr : &found->second;
  }
  bool contains(const std::filesystem::path& path) const { return find(path) != nullptr; }

  // Takes the entry out, when there is one.
  std::optional<T> extract(const std::filesystem::path& path) {
    ++changes_;
    auto node = map_.extract(path_key(path));
    if (node.empty())
      return std::nullopt;
    return std::move(node.mapped());
  }

  void clear() {
    ++changes_;
    map_.clear();
  }
  void reserve(std::size_t count) { map_.reserve(count); }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }

  // Entries in no fixed order; each key is the path's comparison key (itself a path text).
  typename Map::const_iterator begin() const { return map_.begin(); }
  typename Map::const_iterator end() const { return map_.end(); }

 private:
  Map map_;
  std::uint64_t instance_ = next_map_instance();
  std::uint64_t changes_ = 0;
};

}  // namespace zarovadav2::tree
