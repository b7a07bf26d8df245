#pragma once

// The statistics of the opened folder: totals, extension counts, the largest files, the errors
// and the line counts by language.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "tree/line_stats.hpp"
#include "tree/tree_node.hpp"

namespace zarovadav2::tree {

struct LargestFileEntry {
  std::string path;  // relative to the opened folder, lossy text
  std::string size_text;
  std::uint64_t size = 0;

  bool operator==(const LargestFileEntry&) const = default;
};

inline constexpr std::size_t kLargestFilesKept = 10;
inline constexpr std::size_t kErrorsKept = 100;
inline constexpr const char* kErrorsTruncatedMarker = "... more errors truncated ...";

// The statistics of the opened folder.
struct ScanStats {
  std::uint64_t total_files = 0;
  std::uint64_t total_dirs = 0;  // the root counts
  std::uint64_t total_bytes = 0;
  // ".ext" (just "." for an empty extension) or "(no extension)" -> number of files.
  std::unordered_map<std::string, std::uint64_t> extension_counts;
  std::vector<LargestFileEntry> largest_files;  // largest first, earlier first among equals
  std::vector<std::string> errors;
  std::map<std::string, LanguageLines> languages;

  void record_node(const tree::TreeNode& node, const std::filesystem::path& root_folder);
  void add_error(std::string text);
  void merge(ScanStats other);
  void finalize() const;
};

}  // namespace zarovadav2::tree
