/*
 * Forwards the folder scan's path questions to `fs/path_filters.hpp` when the preprocessor finds
 * that header; otherwise the same four functions exclude nothing and answer false for every path,
 * so callers compile unchanged either way.
 */
#pragma once

// The walk, the path filters and the token counter as the folder scan calls them.

#include <string>
#include <string_view>
#include <vector>

#include "tokenizer/token_count.hpp"
#include "walker/scan_repository.hpp"
#include "walker/scanned_file.hpp"

#if __has_include("fs/path_filters.hpp")
#include "fs/path_filters.hpp"
#define ZV2_HAVE_PATH_FILTERS 1
#endif

namespace zarovadav2::fs::scan_filters {

#ifdef ZV2_HAVE_PATH_FILTERS
inline std::vector<std::string> default_scan_excludes() {
  // The `fs::` qualifier is needed: unqualified, the name would find this wrapper first and call
  // itself.
  auto names = fs::default_scan_excludes();
  // Copies the names into strings the caller owns.
  return std::vector<std::string>(names.begin(), names.end());
}
inline bool is_generated_or_binary(std::string_view path) {
  return fs::is_generated_or_binary(path);
}
inline bool is_test_path(std::string_view path) {
  return fs::is_test_path(path);
}
inline bool is_doc_path(std::string_view path) {
  return fs::is_doc_path(path);
}
#else
inline std::vector<std::string> default_scan_excludes() {
  return {};
}
inline bool is_generated_or_binary(std::string_view) {
  return false;
}
inline bool is_test_path(std::string_view) {
  return false;
}
inline bool is_doc_path(std::string_view) {
  return false;
}
#endif

}  // namespace zarovadav2::fs::scan_filters
