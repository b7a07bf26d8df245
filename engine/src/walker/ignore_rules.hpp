#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "walker/gitignore.hpp"

namespace condensa::walker {

// Where an ignore file's folder sits: inside the walked root (its rules see the root-relative
// path minus `strip` bytes) or above it (its rules see `above_root` + "/" + the relative path).
struct FolderPosition {
  size_t strip = 0;
  std::string above_root;
};

struct IgnoreLayer {
  std::shared_ptr<const Gitignore> rules;
  FolderPosition position;
};

// The ignore files found in one folder.
struct FolderIgnoreFiles {
  std::shared_ptr<const Gitignore> dot_ignore;
  std::shared_ptr<const Gitignore> git_ignore;
  std::shared_ptr<const Gitignore> git_exclude;
  // The global excludes file of the repository whose top this folder is.
  std::shared_ptr<const Gitignore> git_global;
  bool is_repository_top = false;  // the folder holds a ".git" entry
};

// The rules that apply to the entries of one folder; immutable once built, so sub folders
// without ignore files of their own share their parent's.
//
// Precedence, as ripgrep has it: the first source that has an opinion decides, in this order:
// ".ignore" files (deepest folder first), ".gitignore" files (deepest first, up to the top folder
// of the repository), the repository's "info/exclude", the global excludes file. The git sources
// count only inside a repository. Within one file the last matching pattern decides.
struct IgnoreRules {
  std::vector<IgnoreLayer> dot_ignores;
  std::vector<IgnoreLayer> git_ignores;
  std::optional<IgnoreLayer> git_exclude;
  std::optional<IgnoreLayer> git_global;
  bool in_repository = false;

  // `relative_path` is relative to the walked root.
  IgnoreMatch match(std::string_view relative_path, bool is_dir) const;
};

// The rules of a folder: its parent's (null for the topmost folder) plus its own files. The
// global excludes file of a repository's top folder counts from there on and is matched against
// root-relative paths.
std::shared_ptr<const IgnoreRules> extend_rules(const std::shared_ptr<const IgnoreRules>& parent,
                                                FolderIgnoreFiles files, FolderPosition position);

}  // namespace condensa::walker
