#pragma once

// Everything one project report shows, as plain values that share nothing with the window, so a
// report collected on the window thread can be rendered on another.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zarovadav2::report {

// What a report shows in place of a file's contents.
struct FileContent {
  enum class Kind : std::uint8_t {
    Text,  // the file's contents
    Note,  // a text shown instead: an exclusion note or the reader's error message
  };
  Kind kind = Kind::Text;
  std::string text;

  static FileContent contents(std::string text) { return {Kind::Text, std::move(text)}; }
  static FileContent note(std::string text) { return {Kind::Note, std::move(text)}; }
};

struct FileDetail {
  std::string path;  // relative to the opened folder (the full path when outside it)
  std::string size_text;
  std::string modified;  // local "%Y-%m-%d %H:%M:%S", or "N/A"
  FileContent content;
};

// One row of the per-language line statistics.
struct LanguageRow {
  std::string name;  // as the line counter names the language
  std::uint64_t files = 0;
  std::uint64_t code = 0;
  std::uint64_t comments = 0;
  std::uint64_t blanks = 0;
};

struct LargestFile {
  std::string path;
  std::string size_text;
  std::uint64_t size = 0;
};

// The opened folder's statistics as a report shows them.
struct ReportStats {
  std::uint64_t total_files = 0;
  std::uint64_t total_dirs = 0;
  std::uint64_t total_size = 0;
  std::vector<LanguageRow> languages;  // in the table's order (by language name)
  // ".ext", or the scan's fixed text for files without one -> number of files.
  std::map<std::string, std::uint64_t> extension_counts;
  std::vector<LargestFile> largest_files;  // largest first, at most 10
  std::vector<std::string> errors;
};

struct ReportData {
  std::string project_name;
  std::string generated_at;
  std::string root_path;
  std::string full_tree;
  std::string selected_tree;
  std::vector<FileDetail> files;  // sorted by path bytes
  std::optional<ReportStats> stats;
};

}  // namespace zarovadav2::report
