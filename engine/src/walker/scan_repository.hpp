#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine_result.hpp"
#include "walker/scanned_file.hpp"
#include "walker/walk.hpp"

namespace condensa {

struct WalkOptions {
  std::vector<std::string> excludes;  // folder names left out, compared ignoring ASCII case
  uint64_t max_file_size = 52'428'800;
  bool include_hidden = false;
  bool respect_gitignore = true;
};

// Files with these extensions (compared lower-cased) never reach a walk's result.
inline constexpr std::array<std::string_view, 60> BINARY_EXTENSIONS{
    "exe",   "dll", "so",  "dylib", "a",    "o",      "obj",     "lib",  "pyc",  "pyo",
    "class", "jar", "war", "ear",   "zip",  "tar",    "gz",      "bz2",  "xz",   "7z",
    "rar",   "tgz", "png", "jpg",   "jpeg", "gif",    "bmp",     "ico",  "webp", "svg",
    "tiff",  "psd", "mp3", "mp4",   "avi",  "mov",    "wav",     "flac", "ogg",  "webm",
    "mkv",   "pdf", "doc", "docx",  "xls",  "xlsx",   "ppt",     "pptx", "odt",  "woff",
    "woff2", "ttf", "eot", "otf",   "db",   "sqlite", "sqlite3", "bin",  "dat",  "cache"};

// Lists every regular file below `root` that survives the ignore files, the hidden rule, the
// excluded folder names, the size cap and the binary extensions, in walk order. Every problem
// on the way is skipped; a root that can't be listed gives an empty list. A symbolic link to a
// file is listed only when its target lies inside the root.
EngineResult<std::vector<ScannedFile>> scan_repository(const std::filesystem::path& root,
                                                       const WalkOptions& options);

// The same walk on a chosen number of threads (0: one per core); the result does not depend
// on it.
EngineResult<std::vector<ScannedFile>> scan_repository_on_threads(const std::filesystem::path& root,
                                                                  const WalkOptions& options,
                                                                  unsigned threads);

// The walk's entry filter: leaves out any entry named ".git" and folders named like an entry of
// `excludes`. Files are never left out by `excludes`.
bool walk_filter_entry(const walker::WalkEntry& entry, const std::vector<std::string>& excludes);

}  // namespace condensa
