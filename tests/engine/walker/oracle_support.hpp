#pragma once

// What the walk's oracle tests share: running the reference program on a tree and comparing its
// list with the walk's.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace walker_oracle {

// Runs `args` (found on PATH) in `cwd` and returns its standard output, or nothing when it can't
// be started, dies or exits with a status above `highest_success`. Standard error is dropped.
std::optional<std::string> run_in(const std::filesystem::path& cwd,
                                  const std::vector<std::string>& args, int highest_success = 0);

// Whether `program --version` runs and succeeds.
bool program_answers(const std::string& program);

// The entries of `listing` split at `separator`, without the empty ones and without what the
// walk leaves out by its own rules whatever the ignore files say: anything in a ".git" entry and
// files with a binary extension.
std::set<std::string> comparable_files(const std::string& listing, char separator);

// The root-relative paths the walk lists, with no excluded folders.
std::set<std::string> walked_files(const std::filesystem::path& root, bool include_hidden,
                                   bool respect_gitignore);

// Every entry below `base`, with the content of each file and the target of each link, for a
// failure message; of a ".git" folder only its config and "info" folder.
std::string describe_tree(const std::filesystem::path& base);

}  // namespace walker_oracle
