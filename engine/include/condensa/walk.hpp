#pragma once

// The engine's repository walk: which files a folder holds, after the ignore files, the hidden
// rule, the excluded folder names, the size cap and the binary extensions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace condensa {

// One file found by a repository walk.
struct ScannedFile {
  std::optional<uint64_t> size;
  // The root as given joined with the names below it, as the file system's bytes. Kept as a
  // plain string: a std::filesystem::path splits itself into components on construction, which
  // cost the walk a quarter of its time and doubled its memory.
  std::string path;
  std::string relative_path;  // `path` without the root, as text (U+FFFD for bad bytes)
  std::optional<std::string> language;

  bool operator==(const ScannedFile&) const = default;
};

// Files larger than this (50 MiB) are left out of a walk unless its options say otherwise.
inline constexpr uint64_t kDefaultMaxFileSize = 52'428'800;

// A walked file is binary when a NUL byte occurs among its first this many bytes (or among all of
// them, in a shorter file).
inline constexpr std::size_t kBinarySniffLength = 8192;

struct WalkOptions {
  std::vector<std::string> excludes;  // folder names left out, compared ignoring ASCII case
  uint64_t max_file_size = kDefaultMaxFileSize;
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
// on the way is skipped, so the walk never fails; a root that can't be listed gives an empty
// list. A symbolic link to a file is listed only when its target lies inside the root.
std::vector<ScannedFile> scan_repository(const std::filesystem::path& root,
                                         const WalkOptions& options);

// The same walk on a chosen number of threads (0: one per core); the result does not depend
// on it.
std::vector<ScannedFile> scan_repository_on_threads(const std::filesystem::path& root,
                                                    const WalkOptions& options, unsigned threads);

}  // namespace condensa
