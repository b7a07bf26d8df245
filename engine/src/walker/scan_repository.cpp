/*
 * Turns a tree walk into the list of scanned files. The walk options become walk settings, with
 * `walk_filter_entry` as the filter that prunes entries before they are visited. `FileCollector`
 * then accepts or rejects each remaining entry that is not a folder and yields its size, and the
 * `build` function makes the final record from the accepted ones.
 */
#include "walker/scan_repository.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "text/language.hpp"
#include "text/path_text.hpp"
#include "walker/canonical_path.hpp"

namespace condensa {
namespace {

// The extension is lowercased before the lookup, so "PNG" is looked up as "png". One that is not
// valid UTF-8 counts as not binary.
bool has_binary_extension(std::string_view name) {
  std::optional<std::string_view> extension = file_name_extension(name);
  if (!extension || !is_valid_utf8(*extension))
    return false;
  std::string lower = unicode_lower(*extension);
  return std::find(BINARY_EXTENSIONS.begin(), BINARY_EXTENSIONS.end(), lower) !=
         BINARY_EXTENSIONS.end();
}

// A link found in a cloned repository must not pull files from elsewhere (~/.ssh, say) into a
// context block.
bool resolves_inside(std::string_view link_path, const std::string& canonical_root) {
  if (canonical_root.empty())
    return false;
  std::string target = walker::canonical_path(std::string(link_path));
  if (target.empty())
    return false;
  // "/" already ends in the separator, so the test below would look for a second one and reject
  // "/etc".
  if (canonical_root == "/")
    return true;
  // The byte after the root must be '/': with the root "/a/repo", the target "/a/repo2/x" shares
  // the prefix but lies outside.
  return target.size() > canonical_root.size() && target.starts_with(canonical_root) &&
         target[canonical_root.size()] == '/';
}

// Decides which listed entries are results, and their sizes.
class FileCollector {
 public:
  FileCollector(const std::filesystem::path& root, const WalkOptions& options)
      : options_(options), canonical_root_(walker::canonical_path(root.native())) {}

  std::optional<uint64_t> operator()(const walker::WalkEntry& entry, int at_fd,
                                     const char* at_name) const {
    // Links are followed here, so a link to a regular file passes with its target's size, while a
    // link to a folder or a dangling one is dropped.
    struct stat info {};
    if (::fstatat(at_fd, at_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
      return std::nullopt;
    bool is_root = entry.relative_path.empty();
    // A root that is itself a link was named by the caller, so its target may lie anywhere.
    if (entry.type == walker::EntryType::SymbolicLink && !is_root &&
        !resolves_inside(entry.path, canonical_root_))
      return std::nullopt;
    uint64_t size = info.st_size < 0 ? 0 : static_cast<uint64_t>(info.st_size);
    if (size > options_.max_file_size)
      return std::nullopt;
    std::optional<std::string_view> name = path_file_name(entry.path);
    if (name && has_binary_extension(*name))
      return std::nullopt;
    return size;
  }

 private:
  const WalkOptions& options_;
  std::string canonical_root_;
};

}  // namespace

bool walk_filter_entry(const walker::WalkEntry& entry, const std::vector<std::string>& excludes) {
  std::optional<std::string_view> name = path_file_name(entry.path);
  if (!name)
    return true;
  if (*name == ".git")
    return false;
  if (entry.type != walker::EntryType::Folder)
    return true;
  for (const std::string& excluded : excludes) {
    if (equals_ignoring_ascii_case(*name, excluded))
      return false;
  }
  return true;
}

std::vector<ScannedFile> scan_repository_on_threads(const std::filesystem::path& root,
                                                    const WalkOptions& options, unsigned threads) {
  walker::WalkSettings settings;
  settings.skip_hidden = !options.include_hidden;
  settings.read_dot_ignore = true;
  settings.read_git_ignores = options.respect_gitignore;
  settings.threads = threads;
  // The filter owns a copy of the names and changes nothing, so the walk's threads can call it at
  // the same time.
  settings.filter = [excludes = options.excludes](const walker::WalkEntry& entry) {
    return walk_filter_entry(entry, excludes);
  };
  FileCollector collect(root, options);
  auto build = [](const walker::WalkEntry& entry, uint64_t size) {
    ScannedFile file;
    file.size = size;
    file.path = std::string(entry.path);
    file.relative_path = lossy_utf8(entry.relative_path);
    file.language = detect_language_of_name(path_file_name(entry.path).value_or(""));
    return file;
  };
  return walker::walk_tree(root, settings, collect, build);
}

std::vector<ScannedFile> scan_repository(const std::filesystem::path& root,
                                         const WalkOptions& options) {
  // Zero threads lets the walk choose the number itself.
  return scan_repository_on_threads(root, options, 0);
}

}  // namespace condensa
