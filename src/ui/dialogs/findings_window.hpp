#pragma once

// The findings window's workings: the findings grouped by file, the list of flagged files it
// copies, and the reveal of a finding's file in the tree.

#include <map>
#include <string>
#include <vector>

#include "app/state.hpp"

namespace zarovadav2::ui::dialogs {

// The findings by file, paths in byte order, each with the positions of its findings in list
// order.
std::map<std::string, std::vector<std::size_t>> group_findings(
    const std::vector<app::SecretFindingRow>& findings);

// The distinct paths in byte order, one a line, no line feed after the last.
std::string findings_file_list(const std::vector<app::SecretFindingRow>& findings);

// Expands the ancestors of the finding's file in the tree and chooses it for preview (the tree
// is left alone without a folder or when the file is not in it); then, in every case, starts the
// preview load of the node chosen for preview, if any.
void reveal_in_tree(app::AppState& app, const std::string& path);

}  // namespace zarovadav2::ui::dialogs
