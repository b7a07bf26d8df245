#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace condensa
