#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace condensa::walker {

// The value of `core.excludesFile` in one git config text (the last one wins), with a leading
// "~/" expanded against `home`. Absent when the text does not set it.
std::optional<std::string> parse_excludes_file(std::string_view config_text, std::string_view home);

// The user's global git excludes file, found as git finds it without running git:
// `core.excludesFile` from ~/.gitconfig, else from $XDG_CONFIG_HOME/git/config (or
// ~/.config/git/config), else $XDG_CONFIG_HOME/git/ignore, else ~/.config/git/ignore.
// Empty when no home folder is known and XDG_CONFIG_HOME is unset.
std::string global_excludes_path();

}  // namespace condensa::walker
