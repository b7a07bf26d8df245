#pragma once

#include <string>

namespace condensa::walker {

// The folders of one repository, as the walk found its ".git" entry.
struct GitRepositoryFolders {
  std::string work_tree;   // the folder holding ".git"
  std::string git_dir;     // the ".git" folder, or the folder a ".git" file names
  std::string common_dir;  // where the config and "info/exclude" are: `git_dir` or its "commondir"
};

// The global excludes file git reads for `repository`, found as git finds it without running
// git: the last `core.excludesFile` set in $XDG_CONFIG_HOME/git/config (or ~/.config/git/config),
// ~/.gitconfig and the repository's own config, read in that order, each with the files it
// includes at the place of the include ("[include] path" and "[includeIf]" with a "gitdir:" or
// "gitdir/i:" condition; other conditions never hold), at most 10 includes deep; a relative
// value is taken from the work tree, as git takes it. When none is set,
// $XDG_CONFIG_HOME/git/ignore, else ~/.config/git/ignore. The system config is not read. Empty
// when there is no such file to read (an empty value, no home folder and no XDG_CONFIG_HOME).
// A repository's config may come with the walked folder: every file is read as
// `read_whole_file` reads it (regular files only, capped), so a FIFO or a device named there
// neither hangs nor floods the walk.
std::string git_excludes_file(const GitRepositoryFolders& repository);

}  // namespace condensa::walker
