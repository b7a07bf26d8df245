/*
 * Gathers the statistics of a folder scan node by node and joins separately gathered sets. A
 * folder only raises the folder total, while a file goes on to the totals, the extension map, the
 * line counts and a short list of the largest files. That list has to be in descending size order
 * whenever record_node runs, because the insertion point is found by binary search, and merge
 * sorts it again after appending.
 */
#include "tree/scan_stats.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "condensa/text.hpp"
#include "support/log.hpp"
#include "tree/path_map.hpp"

namespace zarovadav2::tree {
namespace {

constexpr support::log::Logger kLog("zarovadav2::fs::stats");

std::string extension_key(const tree::TreeNode& node) {
  if (!node.extension)
    return "(no extension)";
  return "." + *node.extension;
}

// Line statistics are keyed by the language the file's name gives.
std::optional<std::string> line_stats_language(const tree::TreeNode& node) {
  return condensa::detect_language(node.path);
}

// The node must have line_stats, which is dereferenced here without a test; record_node makes that
// test before calling.
void record_lines(std::map<std::string, LanguageLines>& languages, const tree::TreeNode& node) {
  std::optional<std::string> language = line_stats_language(node);
  // A file with no detected language adds no line counts, although record_node has already counted
  // it in the totals.
  if (!language)
    return;
  LanguageLines& entry = languages[*language];
  const LanguageLines& lines = *node.line_stats;
  entry.blanks += lines.blanks;
  entry.code += lines.code;
  entry.comments += lines.comments;
  entry.reports.insert(entry.reports.end(), lines.reports.begin(), lines.reports.end());
}

bool larger(const LargestFileEntry& left, const LargestFileEntry& right) {
  return left.size > right.size;
}

}  // namespace

void ScanStats::record_node(const tree::TreeNode& node, const std::filesystem::path& root_folder) {
  if (node.is_dir) {
    ++total_dirs;
    return;
  }
  ++total_files;
  total_bytes += node.size;
  ++extension_counts[extension_key(node)];
  if (node.line_stats)
    record_lines(languages, node);

  // Empty files stay in the totals and extension counts but never take a place among the largest
  // files.
  if (node.size == 0)
    return;
  // Once the list is full, a file no larger than its last entry cannot enter. An equal size loses
  // too, since the earlier file keeps its place.
  if (largest_files.size() >= kLargestFilesKept && largest_files.back().size >= node.size)
    return;
  // Past every entry at least as large, so equal sizes keep their arrival order.
  auto position =
      std::partition_point(largest_files.begin(), largest_files.end(),
                           [&](const LargestFileEntry& entry) { return entry.size >= node.size; });
  if (static_cast<std::size_t>(position - largest_files.begin()) >= kLargestFilesKept)
    return;
  largest_files.insert(position, LargestFileEntry{tree::root_relative_text(node.path, root_folder),
                                                  node.size_text, node.size});
  // With ten entries ending in size 5, a new file of size 7 goes in before the 5, making eleven,
  // and the 5 is dropped here.
  if (largest_files.size() > kLargestFilesKept)
    largest_files.resize(kLargestFilesKept);
}

// The first 100 errors are kept, the 101st call stores the marker in place of its text, and later
// calls change nothing.
void ScanStats::add_error(std::string text) {
  if (errors.size() < kErrorsKept)
    errors.push_back(std::move(text));
  else if (errors.size() == kErrorsKept)
    errors.emplace_back(kErrorsTruncatedMarker);
}

void ScanStats::merge(ScanStats other) {
  total_files += other.total_files;
  total_dirs += other.total_dirs;
  total_bytes += other.total_bytes;

  for (std::string& error : other.errors)
    errors.push_back(std::move(error));
  if (errors.size() > kErrorsKept + 1) {
    errors.resize(kErrorsKept + 1);
    if (errors.back().find("truncated") == std::string::npos)
      errors.emplace_back(kErrorsTruncatedMarker);
  }

  for (const auto& [key, count] : other.extension_counts)
    extension_counts[key] += count;

  for (auto& [language, lines] : other.languages)
    languages.insert_or_assign(language, std::move(lines));

  for (LargestFileEntry& entry : other.largest_files)
    largest_files.push_back(std::move(entry));
  // The sort is stable and the other list was appended, so among equal sizes the entries already
  // here stay ahead of the merged ones.
  std::stable_sort(largest_files.begin(), largest_files.end(), larger);
  auto repeated = std::unique(largest_files.begin(), largest_files.end(),
                              [](const LargestFileEntry& left, const LargestFileEntry& right) {
                                return left.path == right.path && left.size == right.size;
                              });
  largest_files.erase(repeated, largest_files.end());
  if (largest_files.size() > kLargestFilesKept)
    largest_files.resize(kLargestFilesKept);
}

void ScanStats::finalize() const {
  kLog.debug("Finalizing scan statistics.");
}

}  // namespace zarovadav2::tree
