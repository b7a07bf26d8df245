#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace condensa {
struct ScannedFile;
}

namespace condensa::walker {

// An entry's type as its folder lists it; a symbolic link is never resolved here.
enum class EntryType : uint8_t { Folder, SymbolicLink, File, Other };

struct WalkEntry {
  std::string_view path;  // the root as given joined with the names below it
  std::string_view relative_path;
  std::string_view name;
  EntryType type = EntryType::Other;
};

// Decides about one entry that the ignore rules kept; false leaves it out and, for a folder,
// prunes it before it is opened. Called on walker threads.
using EntryFilter = std::function<bool(const WalkEntry&)>;

// Decides about one kept entry that is not a descended folder: its size when it belongs to the
// result, absent when it does not. `at_fd` and `at_name` name the entry for the *at system
// calls. Called on walker threads, concurrently.
using EntryVisitor =
    std::function<std::optional<uint64_t>(const WalkEntry&, int at_fd, const char* at_name)>;

// Makes the record of one result once the whole tree is known. Called on walker threads,
// concurrently, once per result.
using ResultBuilder = std::function<ScannedFile(const WalkEntry&, uint64_t size)>;

struct WalkSettings {
  bool skip_hidden = true;       // names beginning with '.', unless an ignore file keeps them
  bool read_dot_ignore = true;   // ".ignore" files, repository or not
  bool read_git_ignores = true;  // ".gitignore", "info/exclude", global excludes; in a repository
  unsigned threads = 1;          // 0: one per core, at most 8
  EntryFilter filter;
};

// Walks `root` depth first. The ignore files of the folders above the root count as well. The
// result is in walk order: within a folder, the order the file system lists the entries, and a
// folder's contents right after the folder's place in that listing, whatever the number of threads.
// Links are never followed into folders; unreadable or vanished entries are skipped silently.
std::vector<ScannedFile> walk_tree(const std::filesystem::path& root, const WalkSettings& settings,
                                   const EntryVisitor& visit, const ResultBuilder& build);

unsigned default_walk_threads();

}  // namespace condensa::walker
